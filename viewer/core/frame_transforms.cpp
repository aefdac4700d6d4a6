#include "viewer/core/frame_transforms.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "viewer/core/vector_level.h"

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

// One pixel of N bytes as a value; loads and stores go through memcpy, so any alignment works.
template <std::size_t N>
using Pixel =
    std::conditional_t<N == 1, std::uint8_t,
                       std::conditional_t<N == 2, std::uint16_t, std::array<std::uint8_t, N>>>;

template <std::size_t N>
inline Pixel<N> load(const std::uint8_t* p) {
  Pixel<N> v;
  std::memcpy(&v, p, N);
  return v;
}

template <std::size_t N>
inline void store(std::uint8_t* p, Pixel<N> v) {
  std::memcpy(p, &v, N);
}

// Calls `f.template operator()<N>()` with N the pixel size (1, 2 or 3 bytes).
template <class F>
void byPixelSize(std::size_t pixelBytes, F&& f) {
  switch (pixelBytes) {
    case 1:
      f.template operator()<1>();
      break;
    case 2:
      f.template operator()<2>();
      break;
    default:
      f.template operator()<3>();
  }
}

// Reverses the order of `count` pixels starting at `p`.
template <std::size_t N>
void reversePixels(std::uint8_t* p, std::size_t count) {
  if (count < 2) return;
  std::uint8_t* a = p;
  std::uint8_t* b = p + (count - 1) * N;
  while (a < b) {
    const Pixel<N> va = load<N>(a);
    store<N>(a, load<N>(b));
    store<N>(b, va);
    a += N;
    b -= N;
  }
}

#if defined(__SSE2__)
// The eight 16-bit lanes of a register in reverse order.
inline __m128i reverse16x8(__m128i v) {
  return _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x1B), 0x1B), 0x4E);
}

// 16-bit pixels: eight from each end at a time, exchanged reversed; the middle pixel by pixel.
template <>
void reversePixels<2>(std::uint8_t* p, std::size_t count) {
  if (count < 2) return;
  std::uint8_t* a = p;
  std::uint8_t* b = p + count * 2;  // one past the last pixel
  while (b - a >= 32) {
    b -= 16;
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a), reverse16x8(vb));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b), reverse16x8(va));
    a += 16;
  }
  b -= 2;
  while (a < b) {
    const Pixel<2> va = load<2>(a);
    store<2>(a, load<2>(b));
    store<2>(b, va);
    a += 2;
    b -= 2;
  }
}
#endif

constexpr std::size_t kTile = 64;  // pixels per side of a cache tile

// Transposes a square plane of S x S pixels in place. Each pair of mirrored tiles is read row by
// row into two local tiles and written back crossed, so the plane is only walked along rows.
constexpr std::size_t kSwapTile = 32;

template <std::size_t N>
void transposeSquare(std::uint8_t* p, std::size_t S) {
  std::array<Pixel<N>, kSwapTile * kSwapTile> a;
  std::array<Pixel<N>, kSwapTile * kSwapTile> b;
  for (std::size_t by = 0; by < S; by += kSwapTile) {
    const std::size_t ny = std::min(kSwapTile, S - by);
    for (std::size_t bx = by; bx < S; bx += kSwapTile) {
      const std::size_t nx = std::min(kSwapTile, S - bx);
      // a: the tile at rows by.., columns bx.. (ny x nx); b: its mirror (nx x ny).
      for (std::size_t y = 0; y < ny; ++y)
        for (std::size_t x = 0; x < nx; ++x)
          a[y * kSwapTile + x] = load<N>(p + ((by + y) * S + bx + x) * N);
      for (std::size_t x = 0; x < nx; ++x)
        for (std::size_t y = 0; y < ny; ++y)
          b[x * kSwapTile + y] = load<N>(p + ((bx + x) * S + by + y) * N);
      for (std::size_t y = 0; y < ny; ++y)
        for (std::size_t x = 0; x < nx; ++x)
          store<N>(p + ((by + y) * S + bx + x) * N, b[x * kSwapTile + y]);
      for (std::size_t x = 0; x < nx; ++x)
        for (std::size_t y = 0; y < ny; ++y)
          store<N>(p + ((bx + x) * S + by + y) * N, a[y * kSwapTile + x]);
    }
  }
}

#if defined(__SSE2__)
// Transposes the 8 x 8 block of 16-bit pixels at `src` into `dst`; `mirror` also reverses
// each written row, which makes it a clockwise quarter turn.
template <bool mirror = false>
inline void transpose8x8Into(const std::uint8_t* src, std::size_t srcStep, std::uint8_t* dst,
                             std::ptrdiff_t dstStep) {
  __m128i r[8];
  for (int i = 0; i < 8; ++i)
    r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * srcStep));
  __m128i t[8];
  for (int i = 0; i < 4; ++i) {
    t[2 * i] = _mm_unpacklo_epi16(r[2 * i], r[2 * i + 1]);
    t[2 * i + 1] = _mm_unpackhi_epi16(r[2 * i], r[2 * i + 1]);
  }
  // u: columns (0,1), (2,3), (4,5), (6,7) of rows 0-3, then the same of rows 4-7.
  const __m128i u0 = _mm_unpacklo_epi32(t[0], t[2]), u1 = _mm_unpackhi_epi32(t[0], t[2]);
  const __m128i u2 = _mm_unpacklo_epi32(t[1], t[3]), u3 = _mm_unpackhi_epi32(t[1], t[3]);
  const __m128i u4 = _mm_unpacklo_epi32(t[4], t[6]), u5 = _mm_unpackhi_epi32(t[4], t[6]);
  const __m128i u6 = _mm_unpacklo_epi32(t[5], t[7]), u7 = _mm_unpackhi_epi32(t[5], t[7]);
  const __m128i c[8] = {_mm_unpacklo_epi64(u0, u4), _mm_unpackhi_epi64(u0, u4),
                        _mm_unpacklo_epi64(u1, u5), _mm_unpackhi_epi64(u1, u5),
                        _mm_unpacklo_epi64(u2, u6), _mm_unpackhi_epi64(u2, u6),
                        _mm_unpacklo_epi64(u3, u7), _mm_unpackhi_epi64(u3, u7)};
  for (int i = 0; i < 8; ++i) {
    __m128i v = c[i];
    if constexpr (mirror) v = reverse16x8(v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * dstStep), v);
  }
}

// The 16-bit square transpose by 64 x 64 tiles: each tile and its mirror are turned in 8 x 8
// register blocks into local buffers, then copied back crossed row by row. Strips past the last
// whole tile go pixel by pixel.
inline void transposeSquare16(std::uint8_t* p, std::size_t S) {
  constexpr std::size_t T = 64, rowBytes = T * 2;
  const std::size_t step = S * 2;
  const std::size_t whole = S / T * T;
  alignas(64) static thread_local std::uint8_t outA[T * rowBytes], outB[T * rowBytes];
  const auto turnTile = [step](const std::uint8_t* in, std::uint8_t* out) {
    for (std::size_t by = 0; by < T; by += 8)
      for (std::size_t bx = 0; bx < T; bx += 8)
        transpose8x8Into(in + by * step + bx * 2, step, out + bx * rowBytes + by * 2, rowBytes);
  };
  for (std::size_t by = 0; by < whole; by += T) {
    for (std::size_t bx = by; bx < whole; bx += T) {
      std::uint8_t* pa = p + by * step + bx * 2;
      std::uint8_t* pb = p + bx * step + by * 2;
      turnTile(pa, outA);
      if (pa != pb) {
        turnTile(pb, outB);
        for (std::size_t i = 0; i < T; ++i)
          std::memcpy(pa + i * step, outB + i * rowBytes, rowBytes);
      }
      for (std::size_t i = 0; i < T; ++i) std::memcpy(pb + i * step, outA + i * rowBytes, rowBytes);
    }
  }
  for (std::size_t y = 0; y < S; ++y) {
    for (std::size_t x = std::max(y + 1, whole); x < S; ++x) {
      std::uint8_t* pa = p + y * step + x * 2;
      std::uint8_t* pb = p + x * step + y * 2;
      const Pixel<2> va = load<2>(pa);
      store<2>(pa, load<2>(pb));
      store<2>(pb, va);
    }
  }
}

// Two 8 x 8 blocks of 16-bit pixels side by side (8 rows of 16 pixels at `src`) transposed at
// once, one per 128-bit lane: the left block's columns become the rows at `dst`, the right
// block's the eight rows after them; `mirror` reverses each written row as transpose8x8Into does.
template <bool mirror>
__attribute__((target("avx2"), always_inline)) inline void transpose8x16Into(
    const std::uint8_t* src, std::size_t srcStep, std::uint8_t* dst, std::ptrdiff_t dstStep) {
  __m256i r[8];
  for (int i = 0; i < 8; ++i)
    r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * srcStep));
  __m256i t[8];
  for (int i = 0; i < 4; ++i) {
    t[2 * i] = _mm256_unpacklo_epi16(r[2 * i], r[2 * i + 1]);
    t[2 * i + 1] = _mm256_unpackhi_epi16(r[2 * i], r[2 * i + 1]);
  }
  const __m256i u0 = _mm256_unpacklo_epi32(t[0], t[2]), u1 = _mm256_unpackhi_epi32(t[0], t[2]);
  const __m256i u2 = _mm256_unpacklo_epi32(t[1], t[3]), u3 = _mm256_unpackhi_epi32(t[1], t[3]);
  const __m256i u4 = _mm256_unpacklo_epi32(t[4], t[6]), u5 = _mm256_unpackhi_epi32(t[4], t[6]);
  const __m256i u6 = _mm256_unpacklo_epi32(t[5], t[7]), u7 = _mm256_unpackhi_epi32(t[5], t[7]);
  const __m256i c[8] = {_mm256_unpacklo_epi64(u0, u4), _mm256_unpackhi_epi64(u0, u4),
                        _mm256_unpacklo_epi64(u1, u5), _mm256_unpackhi_epi64(u1, u5),
                        _mm256_unpacklo_epi64(u2, u6), _mm256_unpackhi_epi64(u2, u6),
                        _mm256_unpacklo_epi64(u3, u7), _mm256_unpackhi_epi64(u3, u7)};
  const __m256i reverse = _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1, 14,
                                           15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
  for (int i = 0; i < 8; ++i) {
    __m256i v = c[i];
    if constexpr (mirror) v = _mm256_shuffle_epi8(v, reverse);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * dstStep), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + (i + 8) * dstStep),
                     _mm256_extracti128_si256(v, 1));
  }
}

// One T x T tile (rows `inStep` bytes apart) turned a quarter into the tile at `out` (rows
// `outStep` apart), 16 columns at a time.
template <std::size_t T>
__attribute__((target("avx2"))) void turnTileAvx2(const std::uint8_t* in, std::size_t inStep,
                                                  std::uint8_t* out, std::size_t outStep,
                                                  bool clockwise) {
  const auto rows = static_cast<std::ptrdiff_t>(outStep);
  for (std::size_t by = 0; by < T; by += 8)
    for (std::size_t bx = 0; bx < T; bx += 16) {
      if (clockwise)
        transpose8x16Into<true>(in + by * inStep + bx * 2, inStep,
                                out + bx * outStep + (T - 8 - by) * 2, rows);
      else
        transpose8x16Into<false>(in + by * inStep + bx * 2, inStep,
                                 out + (T - 1 - bx) * outStep + by * 2, -rows);
    }
}

bool hasAvx2() { return canUse(VectorFeature::Avx2); }

// A quarter turn of a square 16-bit plane whose side is a whole number of 128-pixel tiles:
// tiles move in cycles of four, clockwise (i, j) to (j, n - 1 - i), counter-clockwise the other
// way round, each turned in register blocks (clockwise: transposed blocks with their rows
// mirrored; counter-clockwise: transposed blocks written bottom-up).
inline void turnSquare16(std::uint8_t* p, std::size_t S, bool clockwise) {
  constexpr std::size_t T = 128, rowBytes = T * 2;
  const std::size_t step = S * 2, n = S / T;
  // Four turned tiles, 128 KB: on the heap, kept per thread.
  static thread_local std::unique_ptr<std::uint8_t[]> buffers;
  if (!buffers) buffers = std::make_unique_for_overwrite<std::uint8_t[]>(4 * T * rowBytes);
  std::uint8_t* const out[4] = {buffers.get(), buffers.get() + T * rowBytes,
                                buffers.get() + 2 * T * rowBytes, buffers.get() + 3 * T * rowBytes};
  const auto tile = [&](std::size_t i, std::size_t j) { return p + i * T * step + j * T * 2; };
  const bool avx2 = hasAvx2();
  const auto turnTile = [&](const std::uint8_t* in, std::uint8_t* o) {
    if (avx2) return turnTileAvx2<T>(in, step, o, rowBytes, clockwise);
    const auto rows = static_cast<std::ptrdiff_t>(rowBytes);
    for (std::size_t by = 0; by < T; by += 8)
      for (std::size_t bx = 0; bx < T; bx += 8) {
        if (clockwise)
          transpose8x8Into<true>(in + by * step + bx * 2, step,
                                 o + bx * rowBytes + (T - 8 - by) * 2, rows);
        else
          transpose8x8Into(in + by * step + bx * 2, step, o + (T - 1 - bx) * rowBytes + by * 2,
                           -rows);
      }
  };
  const auto put = [&](const std::uint8_t* o, std::uint8_t* at) {
    for (std::size_t r = 0; r < T; ++r) std::memcpy(at + r * step, o + r * rowBytes, rowBytes);
  };
  // The rows of a tile lie a whole row of the plane apart, too far for the hardware prefetcher:
  // the tiles of the next cycle are fetched while this one is turned.
  // The four tiles of the cycle from (i, j), in clockwise order.
  const auto cycle = [&](std::size_t i, std::size_t j) {
    return std::array<std::uint8_t*, 4>{tile(i, j), tile(j, n - 1 - i), tile(n - 1 - i, n - 1 - j),
                                        tile(n - 1 - j, i)};
  };
  const auto prefetchCycle = [&](std::size_t i, std::size_t j) {
    for (const std::uint8_t* t : cycle(i, j))
      for (std::size_t r = 0; r < T; ++r)
        for (std::size_t b = 0; b < rowBytes; b += 64)
          _mm_prefetch(reinterpret_cast<const char*>(t + r * step + b), _MM_HINT_T0);
  };
  for (std::size_t i = 0; i < n / 2; ++i) {
    for (std::size_t j = i; j < n - 1 - i; ++j) {
      if (j + 1 < n - 1 - i)
        prefetchCycle(i, j + 1);
      else if (i + 1 < n / 2)
        prefetchCycle(i + 1, i + 1);
      const auto at = cycle(i, j);
      for (int k = 0; k < 4; ++k) turnTile(at[k], out[k]);
      for (int k = 0; k < 4; ++k) put(out[k], at[(k + (clockwise ? 1 : 3)) % 4]);
    }
  }
  if (n % 2 == 1) {
    std::uint8_t* const centre = tile(n / 2, n / 2);
    turnTile(centre, out[0]);
    put(out[0], centre);
  }
}
#endif

// Swaps rows e and H-1-e of a plane.
void swapRows(std::uint8_t* p, std::size_t rows, std::size_t rowBytes,
              std::vector<std::uint8_t>& scratch) {
  scratch.resize(rowBytes);
  for (std::size_t e = 0; e < rows / 2; ++e) {
    std::uint8_t* top = p + e * rowBytes;
    std::uint8_t* bottom = p + (rows - 1 - e) * rowBytes;
    std::memcpy(scratch.data(), top, rowBytes);
    std::memcpy(top, bottom, rowBytes);
    std::memcpy(bottom, scratch.data(), rowBytes);
  }
}

// A quarter turn of a W x H plane into `dst` (H wide), tile by tile.
template <std::size_t N>
void turnInto(const std::uint8_t* src, std::uint8_t* dst, std::size_t W, std::size_t H,
              bool clockwise) {
  for (std::size_t by = 0; by < H; by += kTile) {
    const std::size_t yEnd = std::min(by + kTile, H);
    for (std::size_t bx = 0; bx < W; bx += kTile) {
      const std::size_t xEnd = std::min(bx + kTile, W);
      for (std::size_t x = bx; x < xEnd; ++x) {
        const std::size_t ny = clockwise ? x : W - 1 - x;
        std::uint8_t* row = dst + ny * H * N;
        for (std::size_t y = by; y < yEnd; ++y) {
          const std::size_t nx = clockwise ? H - 1 - y : y;
          store<N>(row + nx * N, load<N>(src + (y * W + x) * N));
        }
      }
    }
  }
}

// A quarter turn in place. `clockwise`: (x, y) to (H-1-y, x). A square plane is transposed, then
// its rows (clockwise) or its row order (counter-clockwise) reversed; other planes go through
// the scratch frame.
void turnQuarter(std::span<std::uint8_t> plane, const Layout& l, bool clockwise,
                 std::vector<std::uint8_t>& scratch) {
  const std::size_t W = l.columns, H = l.rows;
  byPixelSize(l.pixelBytes, [&]<std::size_t N>() {
    if (W == H) {
#if defined(__SSE2__)
      if constexpr (N == 2) {
        if (W % 128 == 0) {
          turnSquare16(plane.data(), W, clockwise);
          return;
        }
      }
      if constexpr (N == 2)
        transposeSquare16(plane.data(), W);
      else
#endif
        transposeSquare<N>(plane.data(), W);
      if (clockwise) {
        for (std::size_t y = 0; y < H; ++y) reversePixels<N>(plane.data() + y * W * N, W);
      } else {
        swapRows(plane.data(), H, W * N, scratch);
      }
      return;
    }
    scratch.resize(plane.size());
    turnInto<N>(plane.data(), scratch.data(), W, H, clockwise);
    std::memcpy(plane.data(), scratch.data(), plane.size());
  });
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

// Reversing the whole plane's pixel order turns it half way.
bool RotateFrames180(std::span<std::uint8_t> buffer, int bitsAllocated, int samplesPerPixel,
                     int rows, int columns, int frames, bool planar) {
  return eachPlane(buffer, bitsAllocated, samplesPerPixel, rows, columns, frames, planar,
                   [](std::span<std::uint8_t> p, const Layout& l) {
                     byPixelSize(l.pixelBytes, [&]<std::size_t N>() {
                       reversePixels<N>(p.data(), l.columns * l.rows);
                     });
                   });
}

bool FlipFramesH(std::span<std::uint8_t> buffer, int bitsAllocated, int samplesPerPixel, int rows,
                 int columns, int frames, bool planar) {
  return eachPlane(buffer, bitsAllocated, samplesPerPixel, rows, columns, frames, planar,
                   [](std::span<std::uint8_t> p, const Layout& l) {
                     byPixelSize(l.pixelBytes, [&]<std::size_t N>() {
                       const std::size_t rowBytes = l.columns * N;
                       for (std::size_t y = 0; y < l.rows; ++y)
                         reversePixels<N>(p.data() + y * rowBytes, l.columns);
                     });
                   });
}

bool FlipFramesV(std::span<std::uint8_t> buffer, int bitsAllocated, int samplesPerPixel, int rows,
                 int columns, int frames, bool planar) {
  std::vector<std::uint8_t> scratch;
  return eachPlane(buffer, bitsAllocated, samplesPerPixel, rows, columns, frames, planar,
                   [&](std::span<std::uint8_t> p, const Layout& l) {
                     swapRows(p.data(), l.rows, l.columns * l.pixelBytes, scratch);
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
    windowCenter = InvertedWindowCenter(bitsStored, pixelRepresentation, windowCenter);
  } else if (pixelRepresentation == 1) {
    for (std::size_t i = 0; i + 1 < total; i += 2) {
      const auto v = static_cast<std::uint16_t>(p[i] | (p[i + 1] << 8));
      // The most negative value has no opposite: it becomes the largest.
      const auto r = v == 0x8000u ? std::uint16_t{0x7FFF} : static_cast<std::uint16_t>(0u - v);
      p[i] = static_cast<std::uint8_t>(r);
      p[i + 1] = static_cast<std::uint8_t>(r >> 8);
    }
    windowCenter = InvertedWindowCenter(bitsStored, pixelRepresentation, windowCenter);
  }
  return true;
}

double InvertedWindowCenter(int bitsStored, int pixelRepresentation, double windowCenter) {
  if (pixelRepresentation == 1) return -windowCenter;
  if (pixelRepresentation != 0) return windowCenter;
  const std::uint32_t top =
      (bitsStored >= 32 ? 0xFFFFFFFFu : ((std::uint32_t{1} << std::max(bitsStored, 0)) - 1));
  return static_cast<double>(static_cast<std::uint16_t>(top)) - windowCenter;
}

bool InvertStoredValues(std::span<std::uint8_t> frame, const FrameView& layout) {
  if (layout.samplesPerPixel != 1 || frame.size() < layout.requiredBytes()) return false;
  const dicom::GraySamples gray = layout.graySamples();
  const std::size_t count = layout.pixelCount();
  const auto inverted = [&](std::uint32_t raw) {
    const std::int32_t v = gray.value(raw);
    if (!gray.isSigned()) return gray.withValue(raw, gray.highest() - v);
    return gray.withValue(raw, v == gray.lowest() ? gray.highest() : -v);
  };
  std::uint8_t* p = frame.data();
  if (layout.bitsAllocated == 8) {
    for (std::size_t i = 0; i < count; ++i) p[i] = static_cast<std::uint8_t>(inverted(p[i]));
    return true;
  }
  if (layout.bitsAllocated != 16) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const auto r = static_cast<std::uint16_t>(inverted(loadLittle16(p + 2 * i)));
    p[2 * i] = static_cast<std::uint8_t>(r);
    p[2 * i + 1] = static_cast<std::uint8_t>(r >> 8);
  }
  return true;
}

}  // namespace velmora::viewer
