#include "viewer/core/frame_transforms.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace velmora::viewer {

namespace {

// One frame's layout: planes of pixels of `pixelBytes` bytes each.
struct Layout {
  std::size_t pixelBytes = 0;  // bytes of one pixel in one plane
  int planes = 1;
  std::size_t columns = 0;
  std::size_t rows = 0;
  std::size_t planeBytes() const { return pixelBytes * columns * rows; }
  std::size_t frameBytes() const { return planeBytes() * static_cast<std::size_t>(planes); }
};

bool layoutOf(int bitsAllocated, int samples, int rows, int columns, bool planar, Layout& out) {
  if (rows <= 0 || columns <= 0) return false;
  out.columns = static_cast<std::size_t>(columns);
  out.rows = static_cast<std::size_t>(rows);
  if (bitsAllocated == 8 && samples == 1) {
    out.pixelBytes = 1;
  } else if (bitsAllocated == 8 && samples == 3) {
    out.pixelBytes = planar ? 1 : 3;
    out.planes = planar ? 3 : 1;
  } else if (bitsAllocated == 16 && samples == 1) {
    out.pixelBytes = 2;
  } else {
    return false;
  }
  return true;
}

// Applies `perPlane(plane bytes)` to every plane of every frame, after the checks.
template <class PerPlane>
bool eachPlane(std::span<std::uint8_t> buffer, int bitsAllocated, int samples, int rows,
               int columns, int frames, bool planar, PerPlane&& perPlane) {
  Layout l;
  if (!layoutOf(bitsAllocated, samples, rows, columns, planar, l) || frames < 0) return false;
  if (buffer.size() / l.frameBytes() < static_cast<std::size_t>(frames)) return false;
  for (int f = 0; f < frames; ++f)
    for (int p = 0; p < l.planes; ++p)
      perPlane(buffer.subspan((static_cast<std::size_t>(f) * l.planes + p) * l.planeBytes(),
                              l.planeBytes()),
               l);
  return true;
}

// Reverses the pixel order of one row in place.
void reverseRow(std::uint8_t* row, std::size_t columns, std::size_t pixelBytes) {
  for (std::size_t a = 0, b = columns - 1; a < b; ++a, --b) {
    std::uint8_t* pa = row + a * pixelBytes;
    std::uint8_t* pb = row + b * pixelBytes;
    for (std::size_t k = 0; k < pixelBytes; ++k) std::swap(pa[k], pb[k]);
  }
}

// A quarter turn into the scratch frame, then copied back. `clockwise`: (x, y) to (H-1-y, x).
void turnQuarter(std::span<std::uint8_t> plane, const Layout& l, bool clockwise,
                 std::vector<std::uint8_t>& scratch) {
  const std::size_t W = l.columns, H = l.rows, n = l.pixelBytes;
  scratch.resize(plane.size());
  const std::uint8_t* src = plane.data();
  std::uint8_t* dst = scratch.data();
  // The turned frame is H wide.
  for (std::size_t y = 0; y < H; ++y) {
    for (std::size_t x = 0; x < W; ++x) {
      const std::size_t nx = clockwise ? H - 1 - y : y;
      const std::size_t ny = clockwise ? x : W - 1 - x;
      std::memcpy(dst + (ny * H + nx) * n, src + (y * W + x) * n, n);
    }
  }
  std::memcpy(plane.data(), scratch.data(), plane.size());
}

}  // namespace

bool RotateFramesCW90(std::span<std::uint8_t> buffer, int bitsAllocated, int samplesPerPixel,
                      int rows, int columns, int frames, bool planar) {
  std::vector<std::uint8_t> scratch;
  return eachPlane(
      buffer, bitsAllocated, samplesPerPixel, rows, columns, frames, planar,
      [&](std::span<std::uint8_t> p, const Layout& l) { turnQuarter(p, l, true, scratch); });
}

bool RotateFramesCCW90(std::span<std::uint8_t> buffer, int bitsAllocated, int samplesPerPixel,
                       int rows, int columns, int frames, bool planar) {
  std::vector<std::uint8_t> scratch;
  return eachPlane(
      buffer, bitsAllocated, samplesPerPixel, rows, columns, frames, planar,
      [&](std::span<std::uint8_t> p, const Layout& l) { turnQuarter(p, l, false, scratch); });
}

bool RotateFrames180(std::span<std::uint8_t> buffer, int bitsAllocated, int samplesPerPixel,
                     int rows, int columns, int frames, bool planar) {
  std::vector<std::uint8_t> scratch;
  return eachPlane(buffer, bitsAllocated, samplesPerPixel, rows, columns, frames, planar,
                   [&](std::span<std::uint8_t> p, const Layout& l) {
                     const std::size_t rowBytes = l.columns * l.pixelBytes;
                     scratch.resize(rowBytes);
                     for (std::size_t e = 0; e < l.rows / 2; ++e) {
                       std::uint8_t* top = p.data() + e * rowBytes;
                       std::uint8_t* bottom = p.data() + (l.rows - 1 - e) * rowBytes;
                       std::memcpy(scratch.data(), top, rowBytes);
                       std::memcpy(top, bottom, rowBytes);
                       std::memcpy(bottom, scratch.data(), rowBytes);
                       reverseRow(top, l.columns, l.pixelBytes);
                       reverseRow(bottom, l.columns, l.pixelBytes);
                     }
                     if (l.rows % 2 == 1)
                       reverseRow(p.data() + (l.rows / 2) * rowBytes, l.columns, l.pixelBytes);
                   });
}

bool FlipFramesH(std::span<std::uint8_t> buffer, int bitsAllocated, int samplesPerPixel, int rows,
                 int columns, int frames, bool planar) {
  return eachPlane(buffer, bitsAllocated, samplesPerPixel, rows, columns, frames, planar,
                   [](std::span<std::uint8_t> p, const Layout& l) {
                     const std::size_t rowBytes = l.columns * l.pixelBytes;
                     for (std::size_t y = 0; y < l.rows; ++y)
                       reverseRow(p.data() + y * rowBytes, l.columns, l.pixelBytes);
                   });
}

bool FlipFramesV(std::span<std::uint8_t> buffer, int bitsAllocated, int samplesPerPixel, int rows,
                 int columns, int frames, bool planar) {
  std::vector<std::uint8_t> scratch;
  return eachPlane(buffer, bitsAllocated, samplesPerPixel, rows, columns, frames, planar,
                   [&](std::span<std::uint8_t> p, const Layout& l) {
                     const std::size_t rowBytes = l.columns * l.pixelBytes;
                     scratch.resize(rowBytes);
                     for (std::size_t e = 0; e < l.rows / 2; ++e) {
                       std::uint8_t* top = p.data() + e * rowBytes;
                       std::uint8_t* bottom = p.data() + (l.rows - 1 - e) * rowBytes;
                       std::memcpy(scratch.data(), top, rowBytes);
                       std::memcpy(top, bottom, rowBytes);
                       std::memcpy(bottom, scratch.data(), rowBytes);
                     }
                   });
}

bool InvertFrames(std::span<std::uint8_t> buffer, int bitsAllocated, int samplesPerPixel, int rows,
                  int columns, int frames, int bitsStored, int pixelRepresentation,
                  double& windowCenter) {
  Layout l;
  if (!layoutOf(bitsAllocated, samplesPerPixel, rows, columns, false, l) || frames < 0)
    return false;
  const std::size_t total = l.frameBytes() * static_cast<std::size_t>(frames);
  if (buffer.size() < total) return false;
  std::uint8_t* p = buffer.data();
  if (bitsAllocated == 8) {
    for (std::size_t i = 0; i < total; ++i) p[i] = static_cast<std::uint8_t>(255 - p[i]);
    return true;
  }
  if (pixelRepresentation == 0) {
    const std::uint32_t top =
        (bitsStored >= 32 ? 0xFFFFFFFFu : ((std::uint32_t{1} << std::max(bitsStored, 0)) - 1));
    const auto top16 = static_cast<std::uint16_t>(top);
    for (std::size_t i = 0; i + 1 < total; i += 2) {
      const auto v = static_cast<std::uint16_t>(p[i] | (p[i + 1] << 8));
      const auto r = static_cast<std::uint16_t>(top16 - v);
      p[i] = static_cast<std::uint8_t>(r);
      p[i + 1] = static_cast<std::uint8_t>(r >> 8);
    }
    windowCenter = static_cast<double>(top16) - windowCenter;
  } else if (pixelRepresentation == 1) {
    for (std::size_t i = 0; i + 1 < total; i += 2) {
      const auto v = static_cast<std::uint16_t>(p[i] | (p[i + 1] << 8));
      const auto r = static_cast<std::uint16_t>(0u - v);
      p[i] = static_cast<std::uint8_t>(r);
      p[i + 1] = static_cast<std::uint8_t>(r >> 8);
    }
    windowCenter = -windowCenter;
  }
  return true;
}

}  // namespace velmora::viewer
