#pragma once
// Nearest-neighbour resampling in 16.16 fixed point for 8-bit, 16-bit and 24-bit pixels.
// Destination pixel (j, i) of the region shows source pixel
// ((x0 + j x stepX) >> 16, (y0 + i x stepY) >> 16), x0 = Trunc(originX x 65536) and
// step = Trunc(1 / zoom) x 65536 + Trunc(frac(1 / zoom) x 65536).

#include <cstdint>
#include <span>

namespace velmora::viewer {

inline constexpr double kMinResampleZoom = 0.00002;

struct ResampleArgs {
  std::span<const std::uint8_t> source;
  int sourceWidth = 0;  // pixels
  int sourceRows = 0;
  bool sourcePadded = false;  // rows padded to 4 bytes (not for 16-bit)
  std::span<std::uint8_t> destination;
  int destinationWidth = 0;   // pixels
  int destinationHeight = 0;  // rows the destination buffer holds
  bool destinationPadded = false;
  double originX = 0.0;  // source point at the region's top-left
  double originY = 0.0;
  int destinationLeft = 0;
  int destinationTop = 0;
  int columns = 0;  // region size in destination pixels
  int rows = 0;
  double zoomX = 1.0;  // destination pixels per source pixel
  double zoomY = 1.0;
};

// Each returns false and writes nothing when a zoom is below kMinResampleZoom (or NaN), the
// origin is negative or outside the source, or a buffer is shorter than its declared size.
// The region is cut to the destination pixels whose source row and column lie inside the
// source (an index equal to the row or column count is outside), and to the destination.
// Rows are top-down.
bool ResampleNearest8(const ResampleArgs& args);
bool ResampleNearest16(const ResampleArgs& args);
bool ResampleNearest24(const ResampleArgs& args);

}  // namespace velmora::viewer
