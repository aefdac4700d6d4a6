/*
 * Fills 256-entry palettes (gray, the pseudo-colour types and palettes from tables) and expands
 * 8-bit or 24-bit pictures into 0xFFRRGGBB rows. expandToRgb32 converts the 256 palette colours
 * once, then picks a path for each row. A single-sample picture with a gray palette goes to
 * grayRow, which can run AVX-512 and AVX2 loops before a scalar tail. Other single-sample pictures
 * use a table lookup in paletteRow, and three-sample rows are repacked from B, G, R. The vector
 * code is built only for GCC on x86-64 and chosen at run time by canUse.
 */
#include "viewer/core/palette.h"

#include <algorithm>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include "viewer/core/vector_intrinsics.h"
// Without this macro only the scalar loops are built.
#define VELMORA_EXPAND_VECTOR 1
#endif

#include "viewer/core/vector_level.h"

namespace velmora::viewer {

namespace {

PaletteEntry entry(int red, int green, int blue) {
  return {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
          static_cast<std::uint8_t>(blue)};
}

// SetPseudoPalette calls this for i from 1 to 254, and entry keeps the low 8 bits of each
// component. Type 1 with i = 200 gives (200, 55, 111), and type 5 with i = 100 gives (175, 30, 0).
PaletteEntry pseudoEntry(int type, int i) {
  switch (type) {
    case 1:
      return i <= 127 ? entry(i, i, 2 * i) : entry(i, 255 - i, 511 - 2 * i);
    case 2:
      return i <= 127 ? entry(i, 2 * i, i) : entry(i, 511 - 2 * i, 255 - i);
    case 3:
      return i <= 127 ? entry(2 * i, 0, 128 - i) : entry(255, 2 * i - 254, 0);
    case 4:
      return entry(255 - i, i, 0);
    case 5:
      if (i <= 85) return entry(2 * i, 0, 0);
      if (i <= 170) return entry(i + 75, 2 * i - 170, 0);
      return entry(255, i, 0);
    default:
      return entry(i, i, i);
  }
}

}  // namespace

void SetGrayPalette(Palette& p) {
  for (int i = 0; i < 256; ++i) p[i] = entry(i, i, i);
}

bool SetPseudoPalette(Palette& p, int ColorType) {
  // Type 0 falls to the gray default between the black and white ends.
  if (ColorType < 0 || ColorType >= kPseudoColorTypes) return false;
  p[0] = entry(0, 0, 0);
  p[255] = entry(255, 255, 255);
  for (int i = 1; i <= 254; ++i) p[i] = pseudoEntry(ColorType, i);
  return true;
}

void SetPaletteFromTables(Palette& p, std::span<const std::int32_t> red,
                          std::span<const std::int32_t> green, std::span<const std::int32_t> blue) {
  // Starting gray keeps entries 0 and 255, and every entry past a short table, at their gray
  // values.
  SetGrayPalette(p);
  // This gives the highest index to fill: size-1 capped at 254, or 0 for an empty table so its
  // loop never runs. A table of 4096 fills entries 1 to 254, and a table of 10 fills entries 1 to
  // 9.
  const auto last = [](std::span<const std::int32_t> table) {
    return static_cast<int>(std::min<std::size_t>(table.empty() ? 0 : table.size() - 1, 254));
  };
  for (int i = 1; i <= last(red); ++i) p[i].red = static_cast<std::uint8_t>(red[i] & 0xFF);
  for (int i = 1; i <= last(green); ++i) p[i].green = static_cast<std::uint8_t>(green[i] & 0xFF);
  for (int i = 1; i <= last(blue); ++i) p[i].blue = static_cast<std::uint8_t>(blue[i] & 0xFF);
}

Palette grayPalette() {
  Palette p;
  SetGrayPalette(p);
  return p;
}

namespace {

// An exact identity palette selects the gray fast path in expandToRgb32.
bool isGray(const Palette& palette) {
  for (int i = 0; i < 256; ++i)
    if (palette[i] != PaletteEntry{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                                   static_cast<std::uint8_t>(i)})
      return false;
  return true;
}

// Gray levels to 0xFFvvvvvv, eight pixels a byte shuffle.
#if VELMORA_EXPAND_VECTOR
__attribute__((target("avx2"))) std::size_t grayRowBy8(const std::uint8_t* s, std::uint32_t* d,
                                                       std::size_t count) {
  // Each lane spreads four of the eight bytes over four pixels; 0x80 writes zero.
  const __m256i spread =
      _mm256_setr_epi8(0, 0, 0, -128, 1, 1, 1, -128, 2, 2, 2, -128, 3, 3, 3, -128, 4, 4, 4, -128, 5,
                       5, 5, -128, 6, 6, 6, -128, 7, 7, 7, -128);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  std::size_t x = 0;
  // Only whole groups of eight are done, and the function returns how many pixels it wrote. A
  // count of 21 returns 16 and leaves five for the caller.
  for (; x + 8 <= count; x += 8) {
    std::int64_t eight;
    std::memcpy(&eight, s + x, 8);
    // The byte shuffle picks bytes only within its own 128-bit lane, so the eight bytes are copied
    // to both lanes. Each lane then sees all of them.
    const __m256i bytes = _mm256_set1_epi64x(eight);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x),
                        _mm256_or_si256(_mm256_shuffle_epi8(bytes, spread), opaque));
  }
  return x;
}

// The same sixteen pixels a step: every lane holds the sixteen bytes and spreads its four.
__attribute__((target("avx512f,avx512bw"))) std::size_t grayRowBy16(const std::uint8_t* s,
                                                                    std::uint32_t* d,
                                                                    std::size_t count) {
  const __m512i spread = _mm512_set_epi8(
      -128, 15, 15, 15, -128, 14, 14, 14, -128, 13, 13, 13, -128, 12, 12, 12,  // lane 3
      -128, 11, 11, 11, -128, 10, 10, 10, -128, 9, 9, 9, -128, 8, 8, 8,        // lane 2
      -128, 7, 7, 7, -128, 6, 6, 6, -128, 5, 5, 5, -128, 4, 4, 4,              // lane 1
      -128, 3, 3, 3, -128, 2, 2, 2, -128, 1, 1, 1, -128, 0, 0, 0);             // lane 0
  const __m512i opaque = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
  std::size_t x = 0;
  for (; x + 16 <= count; x += 16) {
    // The sixteen bytes are copied into all four lanes, and lane k spreads bytes 4k to 4k+3.
    const __m512i bytes =
        _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x)));
    _mm512_storeu_si512(d + x, _mm512_or_si512(_mm512_shuffle_epi8(bytes, spread), opaque));
  }
  return x;
}
#endif

void grayRow(const std::uint8_t* s, std::uint32_t* d, std::size_t count) {
  std::size_t x = 0;
#if VELMORA_EXPAND_VECTOR
  // The AVX-512 loop does groups of 16, AVX2 goes on from x with groups of 8, and the scalar loop
  // finishes the rest. With count 45, the first loop does 32 pixels, the second does 8 (x = 40),
  // and the scalar loop does 5.
  if (canUse(VectorFeature::Avx512Bw)) x = grayRowBy16(s, d, count);
  if (canUse(VectorFeature::Avx2)) x += grayRowBy8(s + x, d + x, count - x);
#endif
  // Multiplying by 0x010101 copies the gray level into R, G and B, so 0x80 becomes 0xFF808080.
  for (; x < count; ++x) d[x] = 0xFF000000u | s[x] * 0x010101u;
}

void paletteRow(const std::uint8_t* __restrict s, std::uint32_t* __restrict d, std::size_t count,
                const std::uint32_t* __restrict colors) {
  std::size_t x = 0;
  // Four lookups are made per step, and the remainder goes one pixel at a time.
  for (; x + 4 <= count; x += 4) {
    const std::uint32_t c0 = colors[s[x]];
    const std::uint32_t c1 = colors[s[x + 1]];
    const std::uint32_t c2 = colors[s[x + 2]];
    const std::uint32_t c3 = colors[s[x + 3]];
    d[x] = c0;
    d[x + 1] = c1;
    d[x + 2] = c2;
    d[x + 3] = c3;
  }
  for (; x < count; ++x) d[x] = colors[s[x]];
}

}  // namespace

bool expandToRgb32(const PixelPlane& picture, const Palette& palette,
                   std::span<std::uint32_t> destination, std::size_t dstStride) {
  if (!picture.valid() || (picture.samplesPerPixel != 1 && picture.samplesPerPixel != 3)) {
    return false;
  }
  const auto w = static_cast<std::size_t>(picture.width);
  // The destination must hold height-1 full strides plus one last row of w pixels. Width 500,
  // stride 512 and height 400 need 399*512+500 = 204788 pixels.
  if (dstStride < w || destination.size() < dstStride * (picture.height - 1) + w) return false;
  std::array<std::uint32_t, 256> colors;
  // The colours are converted once per call rather than once per pixel.
  for (int i = 0; i < 256; ++i) colors[i] = rgb32(palette[i]);
  const bool gray = picture.samplesPerPixel == 1 && isGray(palette);
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* s = picture.row(y);
    std::uint32_t* d = destination.data() + dstStride * static_cast<std::size_t>(y);
    if (gray) {
      grayRow(s, d, w);
    } else if (picture.samplesPerPixel == 1) {
      paletteRow(s, d, w, colors.data());
    } else {
      for (std::size_t x = 0; x < w; ++x) {
        // Three-sample rows are read as B, G, R bytes, and the palette is not used.
        d[x] = rgb32({s[3 * x + 2], s[3 * x + 1], s[3 * x]});
      }
    }
  }
  return true;
}

}  // namespace velmora::viewer
