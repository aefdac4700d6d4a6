#pragma once
// One video frame in memory: 8-bit blue, green, red (the byte order of bitmaps, so temp.bmp is
// written and read by rows), top row first, rows packed (stride = width * 3).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::video {

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // B, G, R per pixel

  bool empty() const { return width <= 0 || height <= 0; }
  const uint8_t* pixel(int x, int y) const {
    return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
  }
  uint8_t* pixel(int x, int y) {
    return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
  }
};

}  // namespace velmora::video
