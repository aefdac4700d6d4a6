/*
 * Implements the three nearest-neighbour resamplers through one routine that takes the pixel size
 * in bytes. The routine checks the zooms, sizes, origin and buffer lengths. It then turns the
 * origin and the steps into 16.16 fixed point and trims the region, first with fitCount against
 * the source and then against the destination. Each column's source byte offset is computed once,
 * and rows are copied one at a time. Rows are found by stride, which is the row length rounded up
 * to 4 bytes when padding is on and the pixel is not 2 bytes.
 */
#include "viewer/core/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace velmora::viewer {

namespace {

constexpr std::int64_t kOne = 65536;  // 1.0 in 16.16

// The whole and fractional parts are truncated separately, so the step never exceeds 1 / zoom. For
// example, zoom 0.3 gives an inverse of 3.333…; the whole part contributes 3 x 65536 = 196608 and
// the fraction contributes trunc(0.333… x 65536) = 21845, for a step of 218453.
std::int64_t fixedStep(double zoom) {
  const double inverse = 1.0 / zoom;
  const double whole = std::trunc(inverse);
  return static_cast<std::int64_t>(whole) * kOne +
         static_cast<std::int64_t>(std::trunc((inverse - whole) * kOne));
}

// Number of destination pixels along one axis whose source index (start + n x step) >> 16
// stays below `size`. The last index must be below the end, not at it (the equality case would
// read one row or column past the frame).
int fitCount(int count, int size, std::int64_t start, std::int64_t step) {
  if (count <= 0) return 0;
  const std::int64_t end = static_cast<std::int64_t>(size) * kOne;  // first index past the end
  if (start >= end) return 0;
  // A zoom above 65536 truncates the step to 0; every pixel then maps to start, which is already
  // known to be below end.
  if (step == 0) return count;
  // Example with size 10 and start 0. A step of 131072 gives 655359 / 131072 = 4, plus 1 = 5,
  // which covers indexes 0, 2, 4, 6 and 8. A step of 327680 gives 2, which covers 0 and 5; using
  // end instead of end - 1 would give 3 and reach index 10.
  const std::int64_t fitting = (end - 1 - start) / step + 1;
  return static_cast<int>(std::min<std::int64_t>(count, fitting));
}

bool resample(const ResampleArgs& a, std::size_t bytesPerPixel) {
  // The comparisons are written negated so that a NaN zoom fails too.
  if (!(a.zoomX >= kMinResampleZoom) || !(a.zoomY >= kMinResampleZoom)) return false;
  if (a.sourceWidth <= 0 || a.sourceRows <= 0 || a.destinationWidth <= 0 ||
      a.destinationHeight <= 0) {
    return false;
  }
  // std::isfinite rejects NaN and infinite origins; an origin equal to or past the source size
  // fails.
  if (!(std::isfinite(a.originX) && std::isfinite(a.originY)) || a.originX >= a.sourceWidth ||
      a.originY >= a.sourceRows) {
    return false;
  }
  if (a.destinationLeft < 0 || a.destinationTop < 0) return false;
  const bool padAllowed = bytesPerPixel != 2;
  const auto rowLength = [&](int width, bool padded) {
    const std::size_t bytes = static_cast<std::size_t>(width) * bytesPerPixel;
    // The row length is rounded up to a multiple of 4 bytes, for example 5 pixels x 3 bytes = 15,
    // which becomes 16.
    return padded && padAllowed ? (bytes + 3) & ~static_cast<std::size_t>(3) : bytes;
  };
  const std::size_t srcStride = rowLength(a.sourceWidth, a.sourcePadded);
  const std::size_t dstStride = rowLength(a.destinationWidth, a.destinationPadded);
  const std::size_t srcRowBytes = static_cast<std::size_t>(a.sourceWidth) * bytesPerPixel;
  const std::size_t dstRowBytes = static_cast<std::size_t>(a.destinationWidth) * bytesPerPixel;
  // The last row needs only its pixel bytes, not a full stride, so a buffer without padding after
  // its final row is accepted.
  if (a.source.size() < srcStride * (a.sourceRows - 1) + srcRowBytes ||
      a.destination.size() < dstStride * (a.destinationHeight - 1) + dstRowBytes) {
    return false;
  }

  const auto x0 = static_cast<std::int64_t>(std::trunc(a.originX * kOne));
  const auto y0 = static_cast<std::int64_t>(std::trunc(a.originY * kOne));
  // A view pushed against the bottom edge may start a hair above row 0; it truncates to 0.
  if (x0 < 0 || y0 < 0) return false;
  const std::int64_t stepX = fixedStep(a.zoomX);
  const std::int64_t stepY = fixedStep(a.zoomY);
  int columns = fitCount(a.columns, a.sourceWidth, x0, stepX);
  int rows = fitCount(a.rows, a.sourceRows, y0, stepY);
  // A destinationLeft or destinationTop at or past the destination's edge makes this 0, and the
  // routine returns true having written nothing.
  columns = std::min(columns, std::max(a.destinationWidth - a.destinationLeft, 0));
  rows = std::min(rows, std::max(a.destinationHeight - a.destinationTop, 0));
  if (columns <= 0 || rows <= 0) return true;

  // Byte offset of each destination column's source pixel within a source row.
  std::vector<std::size_t> columnOffset(static_cast<std::size_t>(columns));
  for (int j = 0; j < columns; ++j) {
    // j * stepX is computed in 64 bits because stepX is std::int64_t.
    columnOffset[j] = static_cast<std::size_t>((x0 + j * stepX) / kOne) * bytesPerPixel;
  }
  const std::uint8_t* src = a.source.data();
  const std::size_t* offsets = columnOffset.data();
  for (int i = 0; i < rows; ++i) {
    const auto sy = static_cast<std::size_t>((y0 + i * stepY) / kOne);
    const std::uint8_t* s = src + sy * srcStride;
    std::uint8_t* d = a.destination.data() +
                      static_cast<std::size_t>(a.destinationTop + i) * dstStride +
                      static_cast<std::size_t>(a.destinationLeft) * bytesPerPixel;
    // Any size other than 1 or 2 bytes is copied as 3-byte pixels.
    switch (bytesPerPixel) {
      case 1:
        for (int j = 0; j < columns; ++j) d[j] = s[offsets[j]];
        break;
      case 2:
        for (int j = 0; j < columns; ++j) std::memcpy(d + 2 * j, s + offsets[j], 2);
        break;
      default:
        for (int j = 0; j < columns; ++j) std::memcpy(d + 3 * j, s + offsets[j], 3);
        break;
    }
  }
  return true;
}

}  // namespace

bool ResampleNearest8(const ResampleArgs& args) { return resample(args, 1); }
bool ResampleNearest16(const ResampleArgs& args) { return resample(args, 2); }
bool ResampleNearest24(const ResampleArgs& args) { return resample(args, 3); }

}  // namespace velmora::viewer
