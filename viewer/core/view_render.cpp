/*
 * Turns the current frame into the client-size screen picture in two steps. prepareViewPixels
 * sizes the buffers and, for reducing views, resamples the stored samples and the overlay mask to
 * view size. renderViewPixels then windows those samples into the screen; for enlarging views it
 * instead windows the visible source part at native size and enlarges it nearest-neighbour.
 * prepareViewPixels must run for the current geometry before renderViewPixels, which reads the
 * viewSamples, viewOverlay and imageBitmap it leaves. resampleLastRendering carries an earlier
 * screen picture to a new geometry by position alone, without windowing again.
 */
#include "viewer/core/view_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "viewer/core/overlay_planes.h"
#include "viewer/core/resample.h"

namespace velmora::viewer {

namespace {

// The view's stretch of `source` (columns x rows of `bytesPerPixel`) at screen size.
bool resampleView(std::span<const std::uint8_t> source, int columns, int rows, int bitsAllocated,
                  int samples, const ViewGeometry& g, std::span<std::uint8_t> destination) {
  // Destination size and column/row count are both the view size, so the destination is exactly
  // the view rectangle; origin and zoom choose the source pixel for each destination pixel.
  ResampleArgs r;
  r.source = source;
  r.sourceWidth = columns;
  r.sourceRows = rows;
  r.destination = destination;
  r.destinationWidth = g.ViewWidth;
  r.destinationHeight = g.ViewHeight;
  r.originX = g.OriginX;
  r.originY = g.OriginY;
  r.columns = g.ViewWidth;
  r.rows = g.ViewHeight;
  r.zoomX = g.Zoom;
  r.zoomY = g.Zoom;
  // 16-bit samples take the 16-bit resampler whatever the sample count; the overlay call passes 8
  // and 1, so it always takes the 8-bit path.
  if (bitsAllocated == 16) return ResampleNearest16(r);
  return samples == 3 ? ResampleNearest24(r) : ResampleNearest8(r);
}

}  // namespace

bool prepareViewPixels(const FrameView& frame, const ViewGeometry& g, ClientSize client,
                       ViewPixels& pixels, const ViewLook& look) {
  // Planar frames are refused, because only interleaved samples go through the resamplers.
  if (!frame.valid() || frame.planar) return false;
  // The sample count comes from the look, so a palette-colour frame of one sample still gets a
  // three-sample screen.
  const int shown = look.pictureSamples(frame);
  pixels.screen.resize(client.width, client.height, shown);
  // Cleared on every call so that a mask from an earlier geometry is never painted; for Zoom > 1
  // it stays empty and the overlay is taken from look.overlay instead.
  pixels.viewOverlay.clear();
  if (g.Zoom > 1.0) {
    // For example OriginX 10.3, SrcLeft 10 and SrcExtentX 50 give Ceil(50.3) + 1 = 52 columns.
    const ClientSize part = enlargedPartSize(g);
    pixels.imageBitmap.resize(part.width, part.height, shown);
    return true;
  }
  // An empty view has nothing to resample; renderViewPixels also returns early for it.
  if (g.ViewWidth <= 0 || g.ViewHeight <= 0) {
    pixels.viewSamples.clear();
    return true;
  }
  // A mask is used only when it covers every frame pixel; a failed resample leaves it empty, so no
  // overlay is drawn.
  if (look.overlay.size() >= frame.pixelCount()) {
    pixels.viewOverlay.assign(
        static_cast<std::size_t>(g.ViewWidth) * static_cast<std::size_t>(g.ViewHeight), 0);
    if (!resampleView(look.overlay, frame.columns, frame.rows, 8, 1, g, pixels.viewOverlay))
      pixels.viewOverlay.clear();
  }
  // Bytes, not pixels: a 100 x 80 view of 16-bit single-sample data needs 16000 bytes.
  const std::size_t size = static_cast<std::size_t>(g.ViewWidth) *
                           static_cast<std::size_t>(g.ViewHeight) * frame.bytesPerPixel();
  pixels.viewSamples.assign(size, 0);
  return resampleView(frame.bytes, frame.columns, frame.rows, frame.bitsAllocated,
                      frame.samplesPerPixel, g, pixels.viewSamples);
}

void applyLook(GrayRenderArgs& args, const ViewLook& look) {
  args.window = look.window;
  args.monochrome1 = look.monochrome1;
  args.paletteActive = look.paletteActive;
  args.voi = look.voi;
  args.colours = look.colours;
  args.modalityLut = look.modalityLut.get();
}

bool renderViewPixels(const FrameView& frame, const ViewGeometry& g, const ViewLook& look,
                      ViewPixels& pixels) {
  // An empty screen means prepareViewPixels has not sized it.
  if (!frame.valid() || pixels.screen.empty()) return false;
  if (g.ViewWidth <= 0 || g.ViewHeight <= 0) return true;  // nothing of the image is shown
  GrayRenderArgs render;
  applyLook(render, look);

  if (g.Zoom <= 1.0) {
    // A copy of the frame pointed at viewSamples, so the renderer treats the resampled view as a
    // ViewWidth x ViewHeight image and writes it at (ViewLeft, ViewTop).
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
    if (!RenderGrayImage(render, pixels.lut)) return false;
    const std::size_t shownPixels =
        static_cast<std::size_t>(g.ViewWidth) * static_cast<std::size_t>(g.ViewHeight);
    // The mask is painted only when it matches this view's size, that is, when it was resampled
    // for the same geometry.
    if (pixels.viewOverlay.size() == shownPixels && pixels.viewSamples.size() >= shownPixels) {
      const PixelPlane screen = pixels.screen.plane();
      PaintOverlayMask(
          pixels.viewOverlay, g.ViewWidth, 0, 0, std::min(g.ViewWidth, screen.width - g.ViewLeft),
          std::min(g.ViewHeight, screen.height - g.ViewTop), screen, g.ViewLeft, g.ViewTop);
    }
    return true;
  }

  // An empty part means the buffers were not prepared for an enlarging geometry.
  ViewImage& part = pixels.imageBitmap;
  if (part.empty()) return false;
  render.source = frame;
  render.sourceLeft = g.SrcLeft;
  render.sourceTop = g.SrcTop;
  render.regionColumns = part.width();
  render.regionRows = part.height();
  render.destination = part.plane();
  if (!RenderGrayImage(render, pixels.lut)) return false;
  // The part can extend past the last image column or row, so the mask is cut to the frame.
  if (look.overlay.size() >= frame.pixelCount()) {
    PaintOverlayMask(look.overlay, frame.columns, g.SrcLeft, g.SrcTop,
                     std::min(part.width(), frame.columns - g.SrcLeft),
                     std::min(part.height(), frame.rows - g.SrcTop), part.plane(), 0, 0);
  }

  ResampleArgs r;
  r.source = part.bytes();
  r.sourceWidth = part.width();
  r.sourceRows = part.height();
  r.sourcePadded = true;
  r.destination = pixels.screen.bytes();
  r.destinationWidth = pixels.screen.width();
  r.destinationHeight = pixels.screen.height();
  r.destinationPadded = true;
  // Origins relative to the part: OriginX 10.3 with SrcLeft 10 gives 0.3 into the part's first
  // column.
  r.originX = g.OriginX - g.SrcLeft;
  r.originY = g.OriginY - g.SrcTop;
  r.destinationLeft = g.ViewLeft;
  r.destinationTop = g.ViewTop;
  r.columns = g.ViewWidth;
  r.rows = g.ViewHeight;
  r.zoomX = g.Zoom;
  r.zoomY = g.Zoom;
  return part.samplesPerPixel() == 3 ? ResampleNearest24(r) : ResampleNearest8(r);
}

namespace {

// For each of `count` new screen positions, whose first shows image point `origin`, the
// previous screen position showing the same point (its first, `oldStart`, showed `oldOrigin`),
// or -1 outside the previous view.
std::vector<int> previousPositions(int count, double zoom, double origin, int oldStart,
                                   int oldCount, double oldZoom, double oldOrigin) {
  // Example: zoom 2, origin 10, oldZoom 1, oldOrigin 8, oldStart 0: position 3 shows image 11.5,
  // which lands at old position floor(3.5) = 3.
  std::vector<int> map(static_cast<std::size_t>(std::max(count, 0)), -1);
  for (int i = 0; i < count; ++i) {
    const double image = i / zoom + origin;
    // A hair up so that positions that land on a pixel edge are not lost to rounding.
    const double at = std::floor((image - oldOrigin) * oldZoom + 1e-7);
    if (at >= 0 && at < oldCount)
      map[static_cast<std::size_t>(i)] = oldStart + static_cast<int>(at);
  }
  return map;
}

}  // namespace

void resampleLastRendering(const ViewImage& previous, const ViewGeometry& before,
                           const ViewGeometry& after, ViewImage& screen) {
  // Gray and RGB pictures cannot be copied byte for byte, so the screen is left unchanged.
  if (screen.empty() || previous.samplesPerPixel() != screen.samplesPerPixel()) return;
  const int bpp = screen.samplesPerPixel();
  // The new view rectangle is cut to the screen; parts off screen are not written.
  const int left = std::clamp(after.ViewLeft, 0, screen.width());
  const int top = std::clamp(after.ViewTop, 0, screen.height());
  const int columns = std::min(after.ViewWidth, screen.width() - left);
  const int rows = std::min(after.ViewHeight, screen.height() - top);
  if (columns <= 0 || rows <= 0) return;
  // The previous view rectangle, cut to the previous picture.
  const int oldLeft = std::max(before.ViewLeft, 0);
  const int oldTop = std::max(before.ViewTop, 0);
  const int oldColumns = std::min(before.ViewWidth, previous.width() - oldLeft);
  const int oldRows = std::min(before.ViewHeight, previous.height() - oldTop);
  const bool shown = oldColumns > 0 && oldRows > 0 && !previous.empty();
  // The image point of the first kept column: ViewLeft -20 at zoom 2 moves the start to column 0
  // and adds 10 image columns to OriginX.
  const std::vector<int> xs =
      previousPositions(columns, after.Zoom, after.OriginX + (left - after.ViewLeft) / after.Zoom,
                        oldLeft, shown ? oldColumns : 0, before.Zoom,
                        before.OriginX + (oldLeft - before.ViewLeft) / before.Zoom);
  const std::vector<int> ys = previousPositions(
      rows, after.Zoom, after.OriginY + (top - after.ViewTop) / after.Zoom, oldTop,
      shown ? oldRows : 0, before.Zoom, before.OriginY + (oldTop - before.ViewTop) / before.Zoom);
  const std::uint8_t* src = previous.bytes().data();
  std::uint8_t* dst = screen.bytes().data();
  for (int i = 0; i < rows; ++i) {
    std::uint8_t* d = dst + static_cast<std::size_t>(top + i) * screen.stride() +
                      static_cast<std::size_t>(left) * static_cast<std::size_t>(bpp);
    const int sy = ys[static_cast<std::size_t>(i)];
    // A row outside the previous view is black as a whole.
    if (sy < 0) {
      std::memset(d, 0, static_cast<std::size_t>(columns) * static_cast<std::size_t>(bpp));
      continue;
    }
    const std::uint8_t* s = src + static_cast<std::size_t>(sy) * previous.stride();
    for (int j = 0; j < columns; ++j) {
      const int sx = xs[static_cast<std::size_t>(j)];
      std::uint8_t* dp = d + static_cast<std::size_t>(j) * static_cast<std::size_t>(bpp);
      if (sx < 0)
        std::memset(dp, 0, static_cast<std::size_t>(bpp));
      else
        std::memcpy(dp, s + static_cast<std::size_t>(sx) * static_cast<std::size_t>(bpp),
                    static_cast<std::size_t>(bpp));
    }
  }
}

}  // namespace velmora::viewer
