#pragma once
// Headerless pixel data from a file or a host buffer as the control's only frame.
//
// What the control calls when: LoadRawFile and LoadRawBuff run the rest of its reset (shapes,
// calibration and view, when the outcome says the image changed), then SetupDisplay, whose result
// (1 gray, 2 RGB, -1) is the member's Res (LoadOutcome::resultFromDisplay).

#include <cstdint>
#include <span>
#include <string>

#include "viewer/core/frame_loader.h"

namespace velmora::viewer {

struct RawFrameArgs {
  std::int32_t RawWidth = 0;
  std::int32_t RawHeight = 0;
  std::int32_t BitsPerpixel = 8;  // 8, 16 or 24
  std::int32_t BitsStored = 8;
  std::int32_t ByteOrder = 0;            // file: 1 swaps 16-bit samples; buffer: any non-zero
  std::int32_t PlanarConfiguration = 0;  // 24 bits, file: 1 planar; buffer: any non-zero
};

// Reads up to into.size() bytes of the file from `offset` into `into`; what the file does not
// hold stays as it was. False when the file cannot be opened.
bool readFileRange(const std::string& path, std::int64_t offset, std::span<std::uint8_t> into);

// Refused (image untouched, Res -1) for BitsPerpixel other than 8, 16, 24 or a width or height
// outside 1..65535. Otherwise the image is reset and one frame is read from `OffSet`; a file
// that ends early leaves the rest of the frame zero; a file that cannot be opened, or a negative
// offset, fails with the image reset. ImageKind 10.
LoadOutcome LoadRawFile(ImageState& image, const std::string& FileName, std::int64_t OffSet,
                        const RawFrameArgs& args);

// The same from the host's buffer, which the control copies; `buffer` carries its length. A
// buffer shorter than the frame is refused (image untouched). ImageKind 11.
LoadOutcome LoadRawBuff(ImageState& image, std::span<const std::uint8_t> buffer,
                        const RawFrameArgs& args);

}  // namespace velmora::viewer
