#pragma once
// Reading a Windows BMP file into a frame: 8 bits per pixel (palette indices taken as gray
// levels, the palette ignored) or 24 bits per pixel, uncompressed, bottom-up or top-down.
// Every header field and row is checked against the bytes given.
//
// What the control calls when: the file loader (frame_loader.h) reads BMP files with ReadBmp;
// appending a BMP file as a frame can use it the same way.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmora::viewer {

struct BmpImage {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;  // 8 or 24
  // Rows top-down without padding: 8 bits one byte per pixel, 24 bits R, G, B per pixel.
  std::vector<std::uint8_t> pixels;
};

// nullopt when the bytes are not a BMP of 8 or 24 bits per pixel that this reader takes (then
// `message` says why): another pixel format, compression, a size of 0 or above 65535, or a
// header or pixel array that runs past the end of the bytes.
std::optional<BmpImage> ReadBmp(std::span<const std::uint8_t> bytes,
                                std::string* message = nullptr);

}  // namespace velmora::viewer
