/*
 * Runs the region members on the controller's current frame: the histogram, the area's smallest
 * and largest values, the balance window, the three filters and the two palette setters. Each
 * member first checks for an image, then passes the current frame (or, for the filters, a writable
 * layout of its bytes) to the pixel routines and copies the results into the controller. The
 * filters share two helpers: writableFrame builds the layout, and filtered records the rewrite and
 * redraws only when the filter reports 0.
 */
#include "viewer/core/region_members.h"

#include "viewer/core/image_loading.h"
#include "viewer/core/region_analysis.h"
#include "viewer/core/window_palette.h"

namespace velmora::viewer {

namespace {

// The braces fill FilterFrame in declaration order: the field BitsStored becomes Sharpen's clamp
// range, while the frame view's bitsStored and highBit become storedBits and storedHighBit.
FilterFrame writableFrame(SorvaneController& c) {
  const ImageFields& f = c.image.Fields;
  const FrameView view = c.currentFrame();
  return {c.image.currentFrameBytes(),
          f.Columns,
          f.Rows,
          f.BitsAllocated,
          f.SamplesPerPixel,
          f.PixelRepresentation,
          f.BitsStored,
          view.bitsStored,
          view.highBit,
          view.colour};
}

// A filter's outcome: DicomReDraw after a change.
ViewerResult filtered(SorvaneController& c, int res) {
  // Called before the result is checked, so it runs whether or not the filter changed anything.
  FramesRewritten(c.image);
  if (res != 0) return ViewerResult::failed("filter refused");
  // Only a filter that returned 0 marks the values as changed and triggers a redraw.
  c.image.Edits.valuesChanged = true;
  DicomReDraw(c);
  return ViewerResult::ok();
}

}  // namespace

ViewerResult GetHistoGram(SorvaneController& c, ImageRect rect,
                          std::vector<std::int32_t>& HistoTable, std::int32_t CellWidth,
                          std::int32_t CellNum, Histogram& result) {
  // An image with more than 3 samples per pixel fails the same way as no image.
  if (!c.hasImage() || c.image.Fields.SamplesPerPixel > 3) return ViewerResult::failed("no image");
  // The caller's current fields go in, and the fields getHistoGram leaves are copied back.
  HistogramResult r{result.TotalPixelNum, result.IsSigned};
  const int res = getHistoGram(c.FillGlbParam(), rect, HistoTable, CellWidth, CellNum, r);
  result = {r.TotalPixelNum, r.IsSigned};
  return ViewerResult::check(res == 0, "histogram refused");
}

ViewerResult GetAreaMinMax(const SorvaneController& c, ImageRect rect, std::int32_t& Min,
                           std::int32_t& Max) {
  if (!c.hasImage()) return ViewerResult::failed("no image");
  const PixelRange range = areaMinMax(c.currentFrame(), rect, c.image.Fields.PixelPaddingValue);
  Min = range.smallest;
  Max = range.largest;
  return ViewerResult::ok();
}

bool AreaWindow(const SorvaneController& c, ImageRect rect, GrayWindow& window) {
  if (!c.hasImage() || !c.currentFrame().valid()) return false;
  window = selectBalanceWindow(c.currentFrame(), rect, c.image.Fields.PixelPaddingValue,
                               c.image.Values.pictureLut().get());
  return true;
}

ViewerResult SelectBalance(SorvaneController& c, ImageRect rect) {
  GrayWindow w;
  if (!AreaWindow(c, rect, w)) return ViewerResult::failed("no image");
  // The window is written into the fields first, because SetGrayWidthCenter renders with whatever
  // the fields hold.
  c.image.Fields.WindowWidth = w.width;
  c.image.Fields.WindowCenter = w.center;
  c.SetGrayWidthCenter();
  return ViewerResult::ok();
}

ViewerResult Smooth(SorvaneController& c, ImageRect rect, std::int32_t Factor) {
  if (!c.hasImage()) return ViewerResult::failed("no image");
  return filtered(c, smoothFrame(writableFrame(c), rect, Factor));
}

ViewerResult Sharpen(SorvaneController& c, ImageRect rect, std::int32_t Factor) {
  if (!c.hasImage()) return ViewerResult::failed("no image");
  return filtered(c, sharpenFrame(writableFrame(c), rect, Factor));
}

ViewerResult Median(SorvaneController& c, ImageRect rect, std::int32_t Mode, std::int32_t Factor) {
  if (!c.hasImage()) return ViewerResult::failed("no image");
  return filtered(c, medianFrame(writableFrame(c), rect, Mode, Factor));
}

ViewerResult SetPseudoColor(SorvaneController& c, std::int32_t ColorType) {
  // Valid types are 0 to kPseudoColorTypes - 1; an out-of-range type returns before anything
  // changes or is redrawn.
  if (ColorType < 0 || ColorType >= kPseudoColorTypes)
    return ViewerResult::failed("no such palette");
  // The flag is set before the palette is applied, so it stays set even if ApplyPseudoPalette
  // fails; the redraw follows either way.
  c.view.PaletteActive = ColorType != 0;
  const ViewerResult applied = ApplyPseudoPalette(c, ColorType);
  DicomReDraw(c);
  return applied;
}

ViewerResult PaletteSet(SorvaneController& c, bool SetGray, const std::vector<std::int32_t>* RTable,
                        const std::vector<std::int32_t>* GTable,
                        const std::vector<std::int32_t>* BTable) {
  // This result stands when SetGray is false and any table pointer is null; the palette is not
  // touched, but the redraw below still runs.
  ViewerResult result = ViewerResult::failed("the tables are not arrays");
  if (SetGray) {
    c.view.PaletteActive = false;
    ApplyGrayPalette(c);
    result = ViewerResult::ok();
  } else if (RTable && GTable && BTable) {
    c.view.PaletteActive = true;
    result = ApplyTablePalette(c, *RTable, *GTable, *BTable);
  }
  DicomReDraw(c);
  return result;
}

}  // namespace velmora::viewer
