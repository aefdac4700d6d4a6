/*
 * Builds the magnifier picture. placeGlass centres the glass on the pointer and works out the
 * image rectangle under it. MagMakeImage resamples that rectangle, renders it through the view's
 * look, paints any overlay and blacks out what lies beyond the image. glassRect gives the area to
 * restore later.
 */
#include "viewer/core/mag_glass.h"

#include <algorithm>
#include <cmath>

#include "viewer/core/overlay_planes.h"
#include "viewer/core/resample.h"

namespace velmora::viewer {

void placeGlass(TMagGlass& glass, int x, int y, double viewZoom, double originX, double originY,
                int viewLeft, int viewTop) {
  glass.Left = x - glass.Width / 2;
  glass.Top = y - glass.Height / 2;
  // These are the image pixels under the glass: 300 glass pixels at glass zoom 2 and view zoom 1.5
  // cover 100 image pixels.
  glass.SrcWidth = glass.Width / glass.Zoom / viewZoom;
  glass.SrcHeight = glass.Height / glass.Zoom / viewZoom;
  // Half the covered size is taken off the pointer's image point, so that point sits in the centre
  // of the glass.
  glass.SrcX = (x - viewLeft) / viewZoom + originX - glass.SrcWidth / 2;
  glass.SrcY = (y - viewTop) / viewZoom + originY - glass.SrcHeight / 2;
}

namespace {

int ceilPixels(double imagePixels, double zoom) {
  return static_cast<int>(std::ceil(imagePixels * zoom));
}

// Black (value 0) beyond the image's edges.
void fillBeyondImage(TMagGlass& g, int columns, int rows, double zoom) {
  PixelPlane plane = g.Image.plane();
  // The rectangle ends up as the part of the glass that lies over the image; when none of it does,
  // the rectangle is given zero width.
  int left = 0, top = 0, right = g.Width, bottom = g.Height;
  const bool outside =
      g.SrcX + g.SrcWidth <= 0 || g.SrcX >= columns || g.SrcY + g.SrcHeight <= 0 || g.SrcY >= rows;
  if (outside) {
    right = left;
  } else {
    // Image pixels off the left or top edge become glass pixels at the combined zoom, rounded up;
    // SrcX -10 at zoom 3 gives 30.
    if (g.SrcX < 0) left = ceilPixels(-g.SrcX, zoom);
    if (g.SrcY < 0) top = ceilPixels(-g.SrcY, zoom);
    if (g.SrcX + g.SrcWidth > columns) right -= ceilPixels(g.SrcX + g.SrcWidth - columns, zoom);
    if (g.SrcY + g.SrcHeight > rows) bottom -= ceilPixels(g.SrcY + g.SrcHeight - rows, zoom);
  }
  FillOutsideImage(plane, left, top, std::max(right - left, 0), std::max(bottom - top, 0), 0);
}

}  // namespace

bool MagMakeImage(TMagGlass& g, const FrameView& frame, double viewZoom, const ViewLook& look) {
  if (!frame.valid() || g.Width <= 0 || g.Height <= 0) return false;
  const int spp = frame.samplesPerPixel;
  // A colour look shows three samples even for single-sample frames.
  const int shown = look.colours ? 3 : spp;
  if (g.Image.width() != g.Width || g.Image.height() != g.Height ||
      g.Image.samplesPerPixel() != shown)
    g.Image.resize(g.Width, g.Height, shown);
  const double zoom = viewZoom * g.Zoom;
  bool ok = true;
  const bool overlaps = !(g.SrcX + g.SrcWidth <= 0 || g.SrcX >= frame.columns ||
                          g.SrcY + g.SrcHeight <= 0 || g.SrcY >= frame.rows);
  if (overlaps) {
    g.Samples.assign(static_cast<std::size_t>(g.Width) * static_cast<std::size_t>(g.Height) *
                         frame.bytesPerPixel(),
                     0);
    ResampleArgs r;
    r.source = frame.bytes;
    r.sourceWidth = frame.columns;
    r.sourceRows = frame.rows;
    r.destination = g.Samples;
    r.destinationWidth = g.Width;
    r.destinationHeight = g.Height;
    r.columns = g.Width;
    r.rows = g.Height;
    r.originX = g.SrcX;
    r.originY = g.SrcY;
    // A negative origin is moved to image column 0, and the destination starts further right by
    // the same distance in glass pixels.
    if (g.SrcX < 0) {
      r.destinationLeft = ceilPixels(-g.SrcX, zoom);
      r.columns = g.Width - r.destinationLeft;
      r.originX = 0;
    }
    if (g.SrcY < 0) {
      r.destinationTop = ceilPixels(-g.SrcY, zoom);
      r.rows = g.Height - r.destinationTop;
      r.originY = 0;
    }
    r.zoomX = zoom;
    r.zoomY = zoom;
    ok = frame.bitsAllocated == 16 ? ResampleNearest16(r)
         : spp == 3                ? ResampleNearest24(r)
                                   : ResampleNearest8(r);
    if (ok) {
      // The render source describes g.Samples, with the glass size, the frame's other properties
      // and planar set to false.
      FrameView samples = frame;
      samples.bytes = g.Samples;
      samples.columns = g.Width;
      samples.rows = g.Height;
      samples.planar = false;
      GrayRenderArgs render;
      render.source = samples;
      render.regionColumns = g.Width;
      render.regionRows = g.Height;
      render.destination = g.Image.plane();
      applyLook(render, look);
      ok = RenderGrayImage(render);
    }
    // The overlay is used only when it covers every frame pixel, and it is resampled with the same
    // arguments as the samples.
    if (ok && look.overlay.size() >= frame.pixelCount()) {
      // The overlays over the glass, resampled as the samples were.
      std::vector<std::uint8_t> mask(
          static_cast<std::size_t>(g.Width) * static_cast<std::size_t>(g.Height), 0);
      ResampleArgs m = r;
      m.source = look.overlay;
      m.destination = mask;
      if (ResampleNearest8(m))
        PaintOverlayMask(mask, g.Width, 0, 0, g.Width, g.Height, g.Image.plane(), 0, 0);
    }
  }
  // This runs even when the glass lies wholly off the image or rendering failed.
  fillBeyondImage(g, frame.columns, frame.rows, zoom);
  return ok;
}

ScreenRect glassRect(const TMagGlass& g) {
  return {g.Left - g.FrameLines, g.Top - g.FrameLines, g.Left + g.Width + g.FrameLines,
          g.Top + g.Height + g.FrameLines};
}

}  // namespace velmora::viewer
