#pragma once
// Display pictures as plain buffers. A gray view is 8 bits per pixel (an index into a 256-entry
// palette, see palette.h); an RGB view is 24 bits per pixel stored B, G, R. Rows are padded to a
// multiple of 4 bytes, the layout of a device-independent bitmap and of QImage (Indexed8,
// BGR888), so the widget can wrap the bytes without copying them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velmora::viewer {

// Bytes per bitmap row: width, 2 x width or 3 x width for 8, 16 or 24 bits per pixel, rounded up
// to a multiple of 4; for any other bit count, width.
std::size_t DibRowStride(int width, int bitsPerPixel);

// Copies one row of `bytes` bytes; with 3 samples per pixel each pixel's bytes are reversed
// (B, G, R and R, G, B into each other), other sample counts copy as they are.
void copyPixelRow(const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes,
                  int samplesPerPixel);

// Bottom-up padded bitmap -> unpadded top-down buffer; 24 bits reverse each pixel's bytes
// (B, G, R to R, G, B); other bit counts copy nothing. False when a buffer is too small.
bool DibToTopDown(std::span<std::uint8_t> dst, std::span<const std::uint8_t> src, int width,
                  int rows, int bitsPerPixel);
// The reverse copy, with the same byte reversal for 24 bits.
bool TopDownToDib(std::span<std::uint8_t> dst, std::span<const std::uint8_t> src, int width,
                  int rows, int bitsPerPixel);

constexpr std::uint16_t HighWordOf(std::uint32_t value) {
  return static_cast<std::uint16_t>(value >> 16);
}
constexpr std::uint16_t LowWordOf(std::uint32_t value) {
  return static_cast<std::uint16_t>(value & 0xFFFFu);
}

// A writable picture in someone else's memory: `width` x `height` pixels of `samplesPerPixel`
// bytes, `stride` bytes per memory row. With `bottomUp`, memory row 0 is the picture's bottom row.
struct PixelPlane {
  std::span<std::uint8_t> bytes;
  int width = 0;
  int height = 0;
  int samplesPerPixel = 1;
  std::size_t stride = 0;
  bool bottomUp = false;

  bool valid() const;
  // Memory of picture row `row` (counted from the top).
  std::uint8_t* row(int pictureRow) const;
};

// An owned top-down picture with DIB row padding: the screen bitmap and the enlarged part.
class ViewImage {
 public:
  // Zero-filled; a non-positive size gives an empty picture.
  void resize(int width, int height, int samplesPerPixel);
  int width() const { return width_; }
  int height() const { return height_; }
  int samplesPerPixel() const { return samples_; }
  std::size_t stride() const { return stride_; }
  bool empty() const { return bytes_.empty(); }
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::span<std::uint8_t> bytes() { return bytes_; }
  PixelPlane plane();

 private:
  int width_ = 0;
  int height_ = 0;
  int samples_ = 1;
  std::size_t stride_ = 0;
  std::vector<std::uint8_t> bytes_;
};

// Sets every byte of the picture outside the rectangle (left, top, columns x rows, picture rows
// from the top) to `value`. Only 1- and 3-sample pictures; the rectangle may reach outside.
void FillOutsideImage(const PixelPlane& picture, int left, int top, int columns, int rows,
                      std::uint8_t value);

}  // namespace velmora::viewer
