/*
 * Stores and reads the gray window, then renders, and sets the display palette. Palettes change
 * only when the pictures have one sample, so RGB pictures keep theirs.
 */
#include "viewer/core/window_palette.h"

namespace velmora::viewer {

namespace {
// Only one-sample pictures are shown through a palette.
bool grayPictures(const SorvaneController& c) { return c.pictureSamples() == 1; }
}  // namespace

void SetWindowWidthCenter(SorvaneController& c, float WindowWidth, float WindowCenter) {
  c.image.Fields.WindowWidth = WindowWidth;
  c.image.Fields.WindowCenter = WindowCenter;
  c.SetGrayWidthCenter();
}

WindowWidthCenter GetWindowWidthCenter(const SorvaneController& c) {
  return {c.image.Fields.WindowWidth, c.image.Fields.WindowCenter};
}

void ApplyGrayPalette(SorvaneController& c) { SetGrayPalette(c.view.palette); }

ViewerResult ApplyPseudoPalette(SorvaneController& c, int ColorType) {
  // Built on a copy, so an unknown type leaves the current palette untouched.
  Palette palette = c.view.palette;
  if (!SetPseudoPalette(palette, ColorType)) return ViewerResult::failed("no such palette");
  if (grayPictures(c)) c.view.palette = palette;
  return ViewerResult::ok();
}

ViewerResult ApplyTablePalette(SorvaneController& c, std::span<const std::int32_t> RTable,
                               std::span<const std::int32_t> GTable,
                               std::span<const std::int32_t> BTable) {
  if (grayPictures(c)) SetPaletteFromTables(c.view.palette, RTable, GTable, BTable);
  return ViewerResult::ok();
}

}  // namespace velmora::viewer
