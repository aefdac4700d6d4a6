/*
 * Lays out display bitmaps and moves pixels between bitmap layouts. DibRowStride sets the 4-byte
 * row padding that ViewImage::resize allocates with. copyFlipped, behind DibToTopDown and
 * TopDownToDib, walks a bottom-up padded bitmap against a packed top-down buffer row by row
 * through copyPixelRow. PixelPlane checks and addresses a strided picture in either row order,
 * ViewImage::plane hands out its own bytes as one, and FillOutsideImage paints around a rectangle
 * through valid() and row().
 */
#include "viewer/core/dib.h"

#include <algorithm>
#include <cstring>

namespace velmora::viewer {

std::size_t DibRowStride(int width, int bitsPerPixel) {
  if (width <= 0) return 0;
  const auto w = static_cast<std::size_t>(width);
  std::size_t bytes = 0;
  switch (bitsPerPixel) {
    case 8:
      bytes = w;
      break;
    case 16:
      bytes = 2 * w;
      break;
    case 24:
      bytes = 3 * w;
      break;
    default:
      return w;
  }
  // Adding 3 then clearing the low two bits rounds up to a multiple of 4: width 5 at 24 bits gives
  // 15, then 18 & ~3 = 16.
  return (bytes + 3) & ~static_cast<std::size_t>(3);
}

void copyPixelRow(const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes,
                  int samplesPerPixel) {
  if (samplesPerPixel != 3) {
    std::memcpy(dst, src, bytes);
    return;
  }
  // Only whole 3-byte pixels are written, so with 7 bytes the seventh is left untouched; the loop
  // reads src[x] after writing dst[x], so the buffers must not overlap.
  for (std::size_t x = 0; x + 2 < bytes; x += 3) {
    dst[x] = src[x + 2];
    dst[x + 1] = src[x + 1];
    dst[x + 2] = src[x];
  }
}

namespace {

// Copies between a padded bottom-up bitmap and an unpadded top-down buffer.
bool copyFlipped(std::span<std::uint8_t> dst, std::span<const std::uint8_t> src, int width,
                 int rows, int bitsPerPixel, bool toTopDown) {
  // Unsupported bit counts and empty sizes report success and leave dst unchanged.
  if (bitsPerPixel != 8 && bitsPerPixel != 24) return true;  // nothing to copy
  if (width <= 0 || rows <= 0) return true;
  const std::size_t packed = static_cast<std::size_t>(width) * (bitsPerPixel / 8);
  const std::size_t padded = DibRowStride(width, bitsPerPixel);
  const auto r = static_cast<std::size_t>(rows);
  // The last bitmap row needs only its packed bytes: width 5, 24 bits, 2 rows gives 16 + 15 = 31,
  // against 30 packed.
  const std::size_t dibBytes = padded * (r - 1) + packed;
  const std::size_t flatBytes = packed * r;
  // Which size is checked against which total depends on the copy direction.
  if ((toTopDown ? src.size() < dibBytes : src.size() < flatBytes) ||
      (toTopDown ? dst.size() < flatBytes : dst.size() < dibBytes)) {
    return false;
  }
  for (std::size_t y = 0; y < r; ++y) {
    // Top-down row y pairs with bitmap row r - 1 - y, so with 3 rows the top row is bitmap row 2.
    const std::size_t dibRow = (r - 1 - y) * padded;
    const std::size_t flatRow = y * packed;
    const std::uint8_t* s = src.data() + (toTopDown ? dibRow : flatRow);
    std::uint8_t* d = dst.data() + (toTopDown ? flatRow : dibRow);
    copyPixelRow(s, d, packed, bitsPerPixel / 8);
  }
  return true;
}

}  // namespace

bool DibToTopDown(std::span<std::uint8_t> dst, std::span<const std::uint8_t> src, int width,
                  int rows, int bitsPerPixel) {
  return copyFlipped(dst, src, width, rows, bitsPerPixel, true);
}

bool TopDownToDib(std::span<std::uint8_t> dst, std::span<const std::uint8_t> src, int width,
                  int rows, int bitsPerPixel) {
  return copyFlipped(dst, src, width, rows, bitsPerPixel, false);
}

bool PixelPlane::valid() const {
  if (width <= 0 || height <= 0 || samplesPerPixel <= 0) return false;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * samplesPerPixel;
  if (stride < rowBytes) return false;
  // As in copyFlipped, the last row need not include its padding.
  return bytes.size() >= stride * static_cast<std::size_t>(height - 1) + rowBytes;
}

std::uint8_t* PixelPlane::row(int pictureRow) const {
  // pictureRow is not range-checked; callers keep it within 0 to height - 1.
  const int memoryRow = bottomUp ? height - 1 - pictureRow : pictureRow;
  return bytes.data() + stride * static_cast<std::size_t>(memoryRow);
}

void ViewImage::resize(int width, int height, int samplesPerPixel) {
  // Invalid sizes leave an empty picture, keeping 3 samples only when 3 were asked for.
  if (width <= 0 || height <= 0 || (samplesPerPixel != 1 && samplesPerPixel != 3)) {
    width_ = height_ = 0;
    stride_ = 0;
    samples_ = samplesPerPixel == 3 ? 3 : 1;
    bytes_.clear();
    return;
  }
  width_ = width;
  height_ = height;
  samples_ = samplesPerPixel;
  stride_ = DibRowStride(width, 8 * samplesPerPixel);
  bytes_.assign(stride_ * static_cast<std::size_t>(height), 0);
}

PixelPlane ViewImage::plane() {
  // The span refers to bytes_, so a later resize can reallocate and leave it dangling; the plane
  // is always top-down.
  return PixelPlane{bytes_, width_, height_, samples_, stride_, false};
}

void FillOutsideImage(const PixelPlane& picture, int left, int top, int columns, int rows,
                      std::uint8_t value) {
  if (!picture.valid() || (picture.samplesPerPixel != 1 && picture.samplesPerPixel != 3)) return;
  const int spp = picture.samplesPerPixel;
  const auto rowBytes = static_cast<std::size_t>(picture.width) * spp;
  // The rectangle clipped to the picture, in 64 bits so that huge arguments cannot overflow.
  const auto clip = [](long long v, int hi) {
    return static_cast<int>(std::clamp(v, 0LL, static_cast<long long>(hi)));
  };
  const int x0 = clip(left, picture.width);
  // The max keeps x1 >= x0 for negative sizes; left -10, columns 30, width 100 gives x0 0, x1 20.
  const int x1 = std::max(x0, clip(static_cast<long long>(left) + columns, picture.width));
  const int y0 = clip(top, picture.height);
  const int y1 = std::max(y0, clip(static_cast<long long>(top) + rows, picture.height));
  for (int y = 0; y < picture.height; ++y) {
    std::uint8_t* row = picture.row(y);
    // Rows outside the band, or any row when the clipped width is empty, are filled whole.
    if (y < y0 || y >= y1 || x0 == x1) {
      std::memset(row, value, rowBytes);
      continue;
    }
    // Fills columns before x0 and from x1 to the edge; padding past rowBytes is never written.
    std::memset(row, value, static_cast<std::size_t>(x0) * spp);
    std::memset(row + static_cast<std::size_t>(x1) * spp, value,
                static_cast<std::size_t>(picture.width - x1) * spp);
  }
}

}  // namespace velmora::viewer
