#pragma once
// Reading a Windows BMP file into a frame: 8 bits per pixel (palette indices taken as gray
// levels, the palette ignored) or 24 bits per pixel, uncompressed, bottom-up or top-down.
// Every header field and row is checked against the bytes given.
//
// Writing: EncodeBmp makes the bytes of an 8-bit palette or a 24-bit BMP file of a picture.
//
// What the control calls when: the file loader (frame_loader.h) reads BMP files with ReadBmp;
// appending a BMP file as a frame uses it the same way; the image export writes with EncodeBmp.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "viewer/core/dib.h"
#include "viewer/core/palette.h"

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

// A BMP file of the picture (1 sample: 8 bits per pixel with `palette` as its 256 colours;
// 3 samples: 24 bits per pixel, the picture's bytes taken as B, G, R), rows stored bottom-up
// and padded to 4 bytes, BITMAPINFOHEADER, uncompressed. Empty for an invalid picture.
std::vector<std::uint8_t> EncodeBmp(const PixelPlane& picture, const Palette& palette);

}  // namespace velmora::viewer
