/*
 * Switches the image to another frame, redraws it according to a display mode, and reports the
 * current frame number. showFrame checks the mode before touching anything. It then selects the
 * frame with a decode-progress object from the host, switches the frame values, rebuilds the view
 * bitmap, and finally calls SetGrayWidthCenter or PaintBox1Paint.
 */
#include "viewer/core/frame_switch.h"

#include <memory>

#include "viewer/core/frame_loader.h"
#include "viewer/core/frame_values.h"

namespace velmora::viewer {

bool frameDisplayModeKnown(std::int32_t DisplayMode) {
  return DisplayMode >= 0 && DisplayMode <= 3;
}

bool frameDisplayModeRenders(std::int32_t DisplayMode) {
  return DisplayMode == 0 || DisplayMode == 1;
}

ViewerResult showFrame(SorvaneController& c, std::int32_t n, std::int32_t DisplayMode) {
  if (!frameDisplayModeKnown(DisplayMode)) return ViewerResult::failed("unknown display mode");
  std::unique_ptr<DecodeProgress> progress = c.host().decodeProgress();
  const int selected = SelectFrame(c.image, n, progress.get());
  // The progress object is released as soon as selection ends, before any view work.
  progress.reset();
  if (selected != 0) return ViewerResult::failed("no such frame");
  SwitchFrameValues(c.image, c.image.CurrentFrame);
  c.BuildViewBitmap();
  if (frameDisplayModeRenders(DisplayMode))
    c.SetGrayWidthCenter();
  else
    c.PaintBox1Paint();
  return ViewerResult::ok();
}

ViewerResult nowFrameNum(const SorvaneController& c) {
  if (!c.hasImage()) return ViewerResult::failed("no image");
  return ViewerResult::ok(c.image.CurrentFrame);
}

}  // namespace velmora::viewer
