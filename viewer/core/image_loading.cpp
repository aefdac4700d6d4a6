/*
 * Runs the controller's load members: the image is reset where the loader expects it, a loader
 * fills c.image, and finishLoad maps the LoadOutcome to a ViewerResult, running SetupDisplay only
 * when a frame is current.
 */
#include "viewer/core/image_loading.h"

#include <memory>

#include "viewer/core/frame_loader.h"

namespace velmora::viewer {

ViewerResult finishLoad(SorvaneController& c, const LoadOutcome& outcome,
                        std::int32_t DisplayMode) {
  const auto failed = [&outcome] { return ViewerResult::failed(outcome.message); };
  // A refused call leaves the image and the screen as they were.
  if (!outcome.changed) return failed();
  if (!outcome.display) {
    // No frame to show: repaint so the emptied image appears.
    c.PaintBox1Paint();
    return failed();
  }
  const ViewerResult display = c.SetupDisplay(DisplayMode);
  if (!display) {
    c.ResetImage();
    c.PaintBox1Paint();
    return ViewerResult::failed("the image cannot be displayed: " + display.reason());
  }
  // Incomplete frames are still displayed, but the call reports failure.
  if (outcome.Res < 0) return failed();
  // The raw loaders answer SetupDisplay's own result (1 gray, 2 RGB).
  return outcome.resultFromDisplay ? display : ViewerResult::ok(outcome.Res);
}

ViewerResult loadFromFile(SorvaneController& c, const std::string& path, std::int32_t DisplayMode) {
  c.ResetImage();
  std::unique_ptr<DecodeProgress> progress = c.host().decodeProgress();
  const LoadOutcome outcome = LoadImageFile(c.image, path, progress.get());
  // The progress window is released right after decoding, before calibration and display set-up.
  progress.reset();
  if (c.image.ImageKind == kDicomFileImage && c.image.Core.DataSet)
    c.tools().LoadCalibration(c.image.Core.DataSet.get());
  return finishLoad(c, outcome, DisplayMode);
}

ViewerResult loadRawFile(SorvaneController& c, const std::string& path, std::int64_t OffSet,
                         const RawFrameArgs& args, std::int32_t DisplayMode) {
  const LoadOutcome outcome = LoadRawFile(c.image, path, OffSet, args);
  // The raw loaders do not reset first; view and tools are reset only when the image actually
  // changed.
  if (outcome.changed) c.resetViewAndTools();
  return finishLoad(c, outcome, DisplayMode);
}

ViewerResult loadRawBuff(SorvaneController& c, std::span<const std::uint8_t> buffer,
                         const RawFrameArgs& args, std::int32_t DisplayMode) {
  const LoadOutcome outcome = LoadRawBuff(c.image, buffer, args);
  if (outcome.changed) c.resetViewAndTools();
  return finishLoad(c, outcome, DisplayMode);
}

void DicomReDraw(SorvaneController& c) {
  RereadOverlayTexts(c.image.Core.DataSet.get(), c.image.Texts, c.image.CTInfo, c.image.MRInfo);
  // Texts first, so the rebuilt view shows the re-read attributes.
  c.BuildViewBitmap();
  c.SetGrayWidthCenter();
}

void ClearImage(SorvaneController& c) {
  c.ResetImage();
  c.PaintBox1Paint();
}

}  // namespace velmora::viewer
