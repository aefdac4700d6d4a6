#pragma once
// The frame header (SOF) of a JPEG stream, read without the library: the loader picks the 8-bit
// or the 12-bit decoder by its precision and sizes frames by it, and no library message box is
// shown for a precision the 8-bit build does not take.

#include <cstdint>
#include <optional>
#include <span>

namespace velmora::viewer {

struct JpegFrameInfo {
  int precision = 0;
  int width = 0;
  int height = 0;
  int components = 0;
  bool lossless = false;  // SOF3, SOF7, SOF11, SOF15
};

// The first frame header of the stream; nullopt when the stream does not start with SOI or ends
// (or reaches its first scan) before a frame header.
std::optional<JpegFrameInfo> ScanJpegFrameHeader(std::span<const std::uint8_t> stream);

}  // namespace velmora::viewer
