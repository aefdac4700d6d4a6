/*
 * Connects the host's frame data to the controller. Each AddNewFrameFrom... hands the image and
 * data access to an appender, and shown turns its AppendOutcome into the result and shows the
 * frame it names. LoadDIBBuff and SetPicture instead reset the image and go through finishLoad, so
 * their data becomes the only frame.
 */
#include "viewer/core/added_frames.h"

#include <stdexcept>

#include "viewer/core/frame_switch.h"
#include "viewer/core/image_loaders.h"
#include "viewer/core/image_loading.h"

namespace velmora::viewer {

namespace {

ViewerResult shown(SorvaneController& c, const AppendOutcome& out, std::int32_t DisplayMode) {
  // A file error throws, which the member reports as a COM error. A negative Res returns a failure
  // without changing the shown frame.
  if (out.fileError) throw std::runtime_error("Cannot open the file.");
  if (out.Res < 0) return ViewerResult::failed("the frame does not fit the image");
  // The layout stays the answer whatever the frame switch says.
  (void)showFrame(c, out.showFrame, DisplayMode);
  return ViewerResult::ok(out.Res);
}

}  // namespace

ViewerResult AddNewFrameFromRawFile(SorvaneController& c, const std::string& FileName,
                                    std::int64_t OffSet, const RawFrameArgs& args,
                                    std::int32_t DisplayMode) {
  return shown(c, addNewFrameFromRawFile(c.image, c.access, FileName, OffSet, args), DisplayMode);
}

ViewerResult AddNewFrameFromRawBuff(SorvaneController& c, std::span<const std::uint8_t> buffer,
                                    const RawFrameArgs& args, std::int32_t DisplayMode) {
  return shown(c, addNewFrameFromRawBuff(c.image, c.access, buffer, args), DisplayMode);
}

ViewerResult AddNewFrameFromDIBBuff(SorvaneController& c, std::span<const std::uint8_t> rows,
                                    const DibFrameArgs& args, std::int32_t DisplayMode) {
  return shown(c, addNewFrameFromDibBuff(c.image, c.access, rows, args), DisplayMode);
}

ViewerResult AddNewFrameFromBmpFile(SorvaneController& c, const std::string& FileName,
                                    std::int32_t DisplayMode) {
  return shown(c, addNewFrameFromBmpFile(c.image, c.access, FileName), DisplayMode);
}

ViewerResult LoadDIBBuff(SorvaneController& c, std::span<const std::uint8_t> rows,
                         const DibFrameArgs& args, std::int32_t DisplayMode) {
  // The DIB arguments are checked before ResetImage, so a refused call keeps the current image.
  if (!frameFromDib(rows, args)) return ViewerResult::failed("DIB arguments refused");
  c.ResetImage();
  const ViewerResult result = finishLoad(c, loadDibBuff(c.image, rows, args), DisplayMode);
  // The move cursor is set only when the load succeeds.
  if (result) c.setPaintBoxCursor(kCursorMove);
  return result;
}

ViewerResult SetPicture(SorvaneController& c, std::span<const std::uint8_t> bmpBytes,
                        std::int32_t DisplayMode) {
  // There is no check before the reset here, so empty or unreadable bytes still drop the current
  // image.
  c.ResetImage();
  return finishLoad(c, loadBmpBytes(c.image, bmpBytes), DisplayMode);
}

}  // namespace velmora::viewer
