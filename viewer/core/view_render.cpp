#include "viewer/core/view_render.h"

#include "viewer/core/resample.h"

namespace velmora::viewer {

bool prepareViewPixels(const FrameView& frame, const ViewGeometry& g, ClientSize client,
                       ViewPixels& pixels) {
  if (!frame.valid() || frame.planar) return false;
  pixels.screen.resize(client.width, client.height, frame.samplesPerPixel);
  if (g.Zoom > 1.0) {
    const ClientSize part = enlargedPartSize(g);
    pixels.imageBitmap.resize(part.width, part.height, frame.samplesPerPixel);
    return true;
  }
  if (g.ViewWidth <= 0 || g.ViewHeight <= 0) {
    pixels.viewSamples.clear();
    return true;
  }
  const std::size_t size = static_cast<std::size_t>(g.ViewWidth) *
                           static_cast<std::size_t>(g.ViewHeight) * frame.bytesPerPixel();
  pixels.viewSamples.assign(size, 0);
  ResampleArgs r;
  r.source = frame.bytes;
  r.sourceWidth = frame.columns;
  r.sourceRows = frame.rows;
  r.destination = pixels.viewSamples;
  r.destinationWidth = g.ViewWidth;
  r.destinationHeight = g.ViewHeight;
  r.originX = g.OriginX;
  r.originY = g.OriginY;
  r.columns = g.ViewWidth;
  r.rows = g.ViewHeight;
  r.zoomX = g.Zoom;
  r.zoomY = g.Zoom;
  if (frame.bitsAllocated == 16) return ResampleNearest16(r);
  return frame.samplesPerPixel == 3 ? ResampleNearest24(r) : ResampleNearest8(r);
}

bool renderViewPixels(const FrameView& frame, const ViewGeometry& g, const ViewLook& look,
                      ViewPixels& pixels) {
  if (!frame.valid() || pixels.screen.empty()) return false;
  if (g.ViewWidth <= 0 || g.ViewHeight <= 0) return true;  // nothing of the image is shown
  GrayRenderArgs render;
  render.window = look.window;
  render.monochrome1 = look.monochrome1;
  render.paletteActive = look.paletteActive;

  if (g.Zoom <= 1.0) {
    FrameView samples = frame;
    samples.bytes = pixels.viewSamples;
    samples.columns = g.ViewWidth;
    samples.rows = g.ViewHeight;
    samples.planar = false;
    render.source = samples;
    render.regionColumns = g.ViewWidth;
    render.regionRows = g.ViewHeight;
    render.destination = pixels.screen.plane();
    render.destinationLeft = g.ViewLeft;
    render.destinationTop = g.ViewTop;
    return RenderGrayImage(render, pixels.lut);
  }

  ViewImage& part = pixels.imageBitmap;
  if (part.empty()) return false;
  render.source = frame;
  render.sourceLeft = g.SrcLeft;
  render.sourceTop = g.SrcTop;
  render.regionColumns = part.width();
  render.regionRows = part.height();
  render.destination = part.plane();
  if (!RenderGrayImage(render, pixels.lut)) return false;

  ResampleArgs r;
  r.source = part.bytes();
  r.sourceWidth = part.width();
  r.sourceRows = part.height();
  r.sourcePadded = true;
  r.destination = pixels.screen.bytes();
  r.destinationWidth = pixels.screen.width();
  r.destinationHeight = pixels.screen.height();
  r.destinationPadded = true;
  r.originX = g.OriginX - g.SrcLeft;
  r.originY = g.OriginY - g.SrcTop;
  r.destinationLeft = g.ViewLeft;
  r.destinationTop = g.ViewTop;
  r.columns = g.ViewWidth;
  r.rows = g.ViewHeight;
  r.zoomX = g.Zoom;
  r.zoomY = g.Zoom;
  return frame.samplesPerPixel == 3 ? ResampleNearest24(r) : ResampleNearest8(r);
}

}  // namespace velmora::viewer
