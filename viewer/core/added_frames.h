#pragma once
// The members that make frames from a host's data on the controller: LoadDIBBuff, SetPicture
// and the four AddNewFrameFrom... members (the frame work is host_frames.h).

#include <cstdint>
#include <span>
#include <string>

#include "viewer/core/host_frames.h"
#include "viewer/core/sorvane_controller.h"

namespace velmora::viewer {

// The appended frame's layout 1, 2 or 3, after the new last frame is shown with DisplayMode.
// A file that cannot be opened throws (the member's COM error).
ViewerResult AddNewFrameFromRawFile(SorvaneController& c, const std::string& FileName,
                                    std::int64_t OffSet, const RawFrameArgs& args,
                                    std::int32_t DisplayMode);
ViewerResult AddNewFrameFromRawBuff(SorvaneController& c, std::span<const std::uint8_t> buffer,
                                    const RawFrameArgs& args, std::int32_t DisplayMode);
ViewerResult AddNewFrameFromDIBBuff(SorvaneController& c, std::span<const std::uint8_t> rows,
                                    const DibFrameArgs& args, std::int32_t DisplayMode);
ViewerResult AddNewFrameFromBmpFile(SorvaneController& c, const std::string& FileName,
                                    std::int32_t DisplayMode);

// The DIB as the only frame; 0, or a failure that drops the image when it cannot be shown.
// A refused call keeps the current image.
ViewerResult LoadDIBBuff(SorvaneController& c, std::span<const std::uint8_t> rows,
                         const DibFrameArgs& args, std::int32_t DisplayMode);
// The picture's BMP file bytes as the only frame (8-bit gray levels or 24-bit RGB).
ViewerResult SetPicture(SorvaneController& c, std::span<const std::uint8_t> bmpBytes,
                        std::int32_t DisplayMode);

}  // namespace velmora::viewer
