/*
 * Zoom members. Each checks the zoom and the image, sets Zoom, rebuilds the view with
 * BuildViewBitmap and then shows it, by windowing again or by resampling the previous screen
 * picture.
 */
#include "viewer/core/zoom_control.h"

#include <exception>

namespace velmora::viewer {

namespace {

double fitModeZoom(const SorvaneController& c, std::int32_t Mode) {
  // Mode 1 without a fit zoom falls back to the current zoom, as other modes do.
  if (Mode == 0) return 1.0;
  if (Mode == 1) {
    if (auto fit = fitZoom(c.image.Fields.Columns, c.image.Fields.Rows, c.clientSize()))
      return *fit;
  }
  return c.geometry().Zoom;
}

}  // namespace

void ZoomSet(SorvaneController& c, double Amp) {
  const auto zoom = acceptZoom(Amp);
  if (!zoom || !c.hasImageSize()) return;
  c.geometry().Zoom = *zoom;
  c.BuildViewBitmap();
  c.SetGrayWidthCenter();
}

void SetFit(SorvaneController& c, std::int32_t Mode) {
  if (!c.hasImageSize()) return;
  ZoomSet(c, fitModeZoom(c, Mode));
}

ViewerResult ZoomSetEx(SorvaneController& c, double Amp, std::int32_t DisplayMode) {
  const auto zoom = acceptZoom(Amp);
  if (!zoom || !c.hasImageSize()) return ViewerResult::failed("no zoom or no image");
  try {
    // Copies of the old geometry and screen, taken before the rebuild changes them, so that
    // resampleLastRendering can map from the old view.
    const ViewGeometry before = c.geometry();
    const ViewImage last = c.view.pixels.screen;
    c.geometry().Zoom = *zoom;
    c.BuildViewBitmap();
    if (DisplayMode == 0) {
      c.SetGrayWidthCenter();
    } else {
      // The last rendering follows the new zoom; the window is not applied again.
      resampleLastRendering(last, before, c.geometry(), c.view.pixels.screen);
      c.PaintBox1Paint();
    }
  } catch (const std::exception& e) {
    return ViewerResult::failed(e.what());
  }
  return ViewerResult::ok();
}

ViewerResult SetFitEx(SorvaneController& c, std::int32_t Mode, std::int32_t DisplayMode) {
  if (!c.hasImageSize()) return ViewerResult::failed("no image");
  return ZoomSetEx(c, fitModeZoom(c, Mode), DisplayMode);
}

}  // namespace velmora::viewer
