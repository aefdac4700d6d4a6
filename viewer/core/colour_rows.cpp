/*
 * Moves rows of 3-sample pixels between the interleaved and planar layouts, turns YBR samples into
 * RGB, maps pixels to the B, G, R bytes of the picture, and looks up 8-bit palette indices. Each
 * public function may first run a vector loop, chosen at run time from the CPU's SSSE3, AVX2 or
 * AVX-512 VBMI features. That loop handles whole blocks of 16, 32 or 64 pixels and returns the
 * count it did, and a scalar loop finishes the rest. colourPixelsToBgr and indexedPixelsToBgr do
 * only the vector part and return 0 without one, so their callers must finish from the returned
 * count. All shuffle and permute tables are built at compile time from byte-position formulas.
 */
#include "viewer/core/colour_rows.h"

#include <array>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include "viewer/core/vector_intrinsics.h"
// The vector code exists only for x86-64 GCC builds. Other builds use the plain loops alone.
#define VELMORA_X86_VECTORS 1
#endif

#include "viewer/core/vector_level.h"

namespace velmora::viewer {

namespace {

#if defined(VELMORA_X86_VECTORS)

using ByteShuffle = std::array<std::uint8_t, 16>;
// pshufb writes 0 for any mask byte whose top bit is set. ORing three shuffles that each fill
// disjoint bytes therefore merges them.
constexpr std::uint8_t kZeroByte = 0x80;  // a shuffle index that writes 0

// Splitting: plane p's bytes taken from 16-byte block q of 16 pixels.
constexpr std::array<std::array<ByteShuffle, 3>, 3> splitShuffles() {
  // Plane p's byte o is input byte 3o + p of the 48-byte group, found in block at / 16 at offset
  // at % 16. Example: plane 1, o = 6 gives at = 19, so block 1, offset 3. The masks for blocks 0
  // and 2 write 0 there.
  std::array<std::array<ByteShuffle, 3>, 3> masks{};
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 3; ++q)
      for (int o = 0; o < 16; ++o) {
        const int at = 3 * o + p;
        masks[p][q][o] = at / 16 == q ? static_cast<std::uint8_t>(at % 16) : kZeroByte;
      }
  return masks;
}

// Joining: 16-byte block q of 16 pixels taken from plane p.
constexpr std::array<std::array<ByteShuffle, 3>, 3> joinShuffles() {
  // Output byte j of block q is byte at = 16q + j of the group, which is channel at % 3 of pixel
  // at / 3. Example: q = 1, j = 0 takes byte 5 of plane 1.
  std::array<std::array<ByteShuffle, 3>, 3> masks{};
  for (int q = 0; q < 3; ++q)
    for (int p = 0; p < 3; ++p)
      for (int j = 0; j < 16; ++j) {
        const int at = 16 * q + j;
        masks[q][p][j] = at % 3 == p ? static_cast<std::uint8_t>(at / 3) : kZeroByte;
      }
  return masks;
}

constexpr auto kSplit = splitShuffles();
constexpr auto kJoin = joinShuffles();

__attribute__((target("ssse3"))) inline __m128i shuffleOf(const ByteShuffle& mask) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask.data()));
}

// Splits 16 pixels (48 bytes) per step and stops before a partial block. The returned count is a
// multiple of 16 and never exceeds count.
__attribute__((target("ssse3"))) int splitBy16(const std::uint8_t* s, std::uint8_t* first,
                                               std::uint8_t* second, std::uint8_t* third,
                                               int count) {
  std::uint8_t* planes[3] = {first, second, third};
  __m128i masks[3][3];
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 3; ++q) masks[p][q] = shuffleOf(kSplit[p][q]);
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const auto* in = reinterpret_cast<const __m128i*>(s + 3 * i);
    const __m128i blocks[3] = {_mm_loadu_si128(in), _mm_loadu_si128(in + 1),
                               _mm_loadu_si128(in + 2)};
    for (int p = 0; p < 3; ++p) {
      const __m128i plane = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(blocks[0], masks[p][0]),
                                                      _mm_shuffle_epi8(blocks[1], masks[p][1])),
                                         _mm_shuffle_epi8(blocks[2], masks[p][2]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[p] + i), plane);
    }
  }
  return i;
}

// The inverse of splitBy16, 16 pixels per step. It returns the count done, a multiple of 16.
__attribute__((target("ssse3"))) int joinBy16(const std::uint8_t* first, const std::uint8_t* second,
                                              const std::uint8_t* third, std::uint8_t* d,
                                              int count) {
  __m128i masks[3][3];
  for (int q = 0; q < 3; ++q)
    for (int p = 0; p < 3; ++p) masks[q][p] = shuffleOf(kJoin[q][p]);
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i planes[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + i)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(third + i))};
    auto* out = reinterpret_cast<__m128i*>(d + 3 * i);
    for (int q = 0; q < 3; ++q) {
      _mm_storeu_si128(out + q, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(planes[0], masks[q][0]),
                                                          _mm_shuffle_epi8(planes[1], masks[q][1])),
                                             _mm_shuffle_epi8(planes[2], masks[q][2])));
    }
  }
  return i;
}

// The YBR formulas in 16.16 fixed point, split so that 16-bit lanes carry them exactly: a
// coefficient k becomes m x 65536 + f with |f| < 32768; the m part is a small integer multiple
// of the sample, and only the f parts and the rounding go through 32-bit sums,
// floor((sum of f x sample + 32768) / 65536).

#define VELMORA_AVX2 __attribute__((target("avx2"), always_inline)) inline

// floor((k x v + 32768) / 65536) for one term, from the high half of k x 2v.
VELMORA_AVX2 __m256i roundedTerm(__m256i twiceV, std::int16_t k) {
  // mulhi gives floor(2kv / 65536). Adding 1 and shifting right arithmetically gives floor((kv +
  // 32768) / 65536). Example: k = 26345, v = 100 gives 2634500, and (2634500 + 32768) / 65536 =
  // 40.7, so 40.
  const __m256i high = _mm256_mulhi_epi16(twiceV, _mm256_set1_epi16(k));
  return _mm256_srai_epi16(_mm256_add_epi16(high, _mm256_set1_epi16(1)), 1);
}

// 32-bit lanes of (kx, ky) word pairs, for multiplying word pairs and adding the products.
constexpr std::int32_t wordPair(std::int16_t kx, std::int16_t ky) {
  // Puts kx in the low word and ky in the high word, so madd on interleaved (x, y) words gives
  // kx·x + ky·y per 32-bit lane.
  return static_cast<std::int32_t>(
      static_cast<std::uint16_t>(kx) |
      (static_cast<std::uint32_t>(static_cast<std::uint16_t>(ky)) << 16));
}

VELMORA_AVX2 __m256i pairFactors(std::int16_t kx, std::int16_t ky) {
  return _mm256_set1_epi32(wordPair(kx, ky));
}

// floor((Y share + kcb Cb + kcr Cr) / 65536), the Y share already holding the rounding.
VELMORA_AVX2 __m256i roundedWithY(__m256i yLow, __m256i yHigh, __m256i chromaLow,
                                  __m256i chromaHigh, std::int16_t kcb, std::int16_t kcr) {
  const __m256i factors = pairFactors(kcb, kcr);
  const __m256i low = _mm256_add_epi32(yLow, _mm256_madd_epi16(chromaLow, factors));
  const __m256i high = _mm256_add_epi32(yHigh, _mm256_madd_epi16(chromaHigh, factors));
  // The arithmetic shift by 16 floors the sum. Packing then saturates to 16-bit words in the order
  // the unpack split them.
  return _mm256_packs_epi32(_mm256_srai_epi32(low, 16), _mm256_srai_epi32(high, 16));
}

// floor((kx x + ky y + 32768) / 65536).
VELMORA_AVX2 __m256i roundedPair(__m256i x, __m256i y, std::int16_t kx, std::int16_t ky) {
  const __m256i factors = pairFactors(kx, ky);
  const __m256i half = _mm256_set1_epi32(32768);
  const __m256i low =
      _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(x, y), factors), half);
  const __m256i high =
      _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(x, y), factors), half);
  return _mm256_packs_epi32(_mm256_srai_epi32(low, 16), _mm256_srai_epi32(high, 16));
}

struct WordsRgb256 {
  __m256i red, green, blue;
};

// 16 pixels of Y, Cb, Cr words to R, G, B words, `shift` added.
template <dicom::ColourSamples Colour>
VELMORA_AVX2 WordsRgb256 ybrWords256(__m256i y, __m256i cb, __m256i cr, __m256i shift) {
  // Chroma is centred on 128, so Cb and Cr range over -128..127 here. Doubling them therefore
  // still fits in 16 bits.
  cb = _mm256_sub_epi16(cb, _mm256_set1_epi16(128));
  cr = _mm256_sub_epi16(cr, _mm256_set1_epi16(128));
  WordsRgb256 out;
  if constexpr (Colour == dicom::ColourSamples::YbrFull) {
    // R = Y + 1.402 Cr, G = Y - 0.344136 Cb - 0.714136 Cr, B = Y + 1.772 Cb.
    const __m256i ys = _mm256_add_epi16(y, shift);
    // 1.402 = 1 + 26345/65536, so the integer part is the added Cr. G uses -0.344136 ≈
    // -22554/65536 and -0.714136 = -1 + 18734/65536. B uses 1.772 = 2 - 14942/65536.
    out.red =
        _mm256_add_epi16(_mm256_add_epi16(ys, cr), roundedTerm(_mm256_add_epi16(cr, cr), 26345));
    out.green = _mm256_add_epi16(_mm256_sub_epi16(ys, cr), roundedPair(cb, cr, -22554, 18734));
    out.blue = _mm256_add_epi16(_mm256_add_epi16(ys, _mm256_add_epi16(cb, cb)),
                                roundedTerm(_mm256_add_epi16(cb, cb), -14942));
  } else {
    // Y scaled by 255 / 219 from 16: 76309 = 65536 + 10773. Y's share, 10773 (Y - 16) + 32768
    // with the rounding, is formed once for the three.
    const __m256i yFactors = pairFactors(10773, -17450);
    const __m256i eight = _mm256_set1_epi16(8);
    // Pairing Y with 8 against (10773, -17450) gives 10773·Y - 139600. That is 10773(Y - 16) +
    // 32768, because 8 × 17450 = 16 × 10773 - 32768.
    const __m256i yLow = _mm256_madd_epi16(_mm256_unpacklo_epi16(y, eight), yFactors);
    const __m256i yHigh = _mm256_madd_epi16(_mm256_unpackhi_epi16(y, eight), yFactors);
    const __m256i chromaLow = _mm256_unpacklo_epi16(cb, cr);
    const __m256i chromaHigh = _mm256_unpackhi_epi16(cb, cr);
    // The integer part 1 of 76309/65536 times (Y - 16), with the shift added once here for all
    // three channels.
    const __m256i ys = _mm256_add_epi16(y, _mm256_sub_epi16(shift, _mm256_set1_epi16(16)));
    // The remaining coefficients split the same way: R's Cr factor is 2 - 26475/65536, G's are
    // -25675/65536 and -1 + 12257/65536, and B's Cb factor is 2 + 1129/65536.
    out.red = _mm256_add_epi16(_mm256_add_epi16(ys, _mm256_add_epi16(cr, cr)),
                               roundedWithY(yLow, yHigh, chromaLow, chromaHigh, 0, -26475));
    out.green = _mm256_add_epi16(_mm256_sub_epi16(ys, cr),
                                 roundedWithY(yLow, yHigh, chromaLow, chromaHigh, -25675, 12257));
    out.blue = _mm256_add_epi16(_mm256_add_epi16(ys, _mm256_add_epi16(cb, cb)),
                                roundedWithY(yLow, yHigh, chromaLow, chromaHigh, 1129, 0));
  }
  return out;
}

// The even and the odd pixels of 32 bytes as words, and back.
VELMORA_AVX2 __m256i evenWords256(__m256i bytes) {
  // Each 16-bit lane holds two pixels, the even one in its low byte. As words, the sums can go
  // negative or past 255 before the clamp.
  return _mm256_and_si256(bytes, _mm256_set1_epi16(0x00FF));
}
VELMORA_AVX2 __m256i oddWords256(__m256i bytes) { return _mm256_srli_epi16(bytes, 8); }

// Both halves are clamped to lo..hi before the odd one moves to the high byte. The OR keeps the
// two pixels apart only while each result fits a byte.
VELMORA_AVX2 __m256i bytesOfClamped256(__m256i even, __m256i odd, __m256i lo, __m256i hi) {
  return _mm256_or_si256(_mm256_min_epi16(_mm256_max_epi16(even, lo), hi),
                         _mm256_slli_epi16(_mm256_min_epi16(_mm256_max_epi16(odd, lo), hi), 8));
}

// 32 pixels of sample planes to R, G, B bytes: shifted by `shift`, kept to lo..hi.
template <dicom::ColourSamples Colour>
VELMORA_AVX2 void ybrBytes256(const __m256i (&samples)[3], __m256i shift, __m256i lo, __m256i hi,
                              __m256i (&rgb)[3]) {
  const WordsRgb256 even = ybrWords256<Colour>(evenWords256(samples[0]), evenWords256(samples[1]),
                                               evenWords256(samples[2]), shift);
  const WordsRgb256 odd = ybrWords256<Colour>(oddWords256(samples[0]), oddWords256(samples[1]),
                                              oddWords256(samples[2]), shift);
  rgb[0] = bytesOfClamped256(even.red, odd.red, lo, hi);
  rgb[1] = bytesOfClamped256(even.green, odd.green, lo, hi);
  rgb[2] = bytesOfClamped256(even.blue, odd.blue, lo, hi);
}

VELMORA_AVX2 __m256i load32(const std::uint8_t* s) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
}

template <dicom::ColourSamples Colour>
__attribute__((target("avx2"))) int ybrBy32(const std::uint8_t* a, const std::uint8_t* b,
                                            const std::uint8_t* c, std::uint8_t* red,
                                            std::uint8_t* green, std::uint8_t* blue, int count) {
  // No shift and the full 0..255 range, so each byte is the clamped result of the formula.
  const __m256i shift = _mm256_setzero_si256();
  const __m256i lo = _mm256_setzero_si256();
  const __m256i hi = _mm256_set1_epi16(255);
  std::uint8_t* out[3] = {red, green, blue};
  int i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m256i samples[3] = {load32(a + i), load32(b + i), load32(c + i)};
    __m256i rgb[3];
    ybrBytes256<Colour>(samples, shift, lo, hi, rgb);
    for (int k = 0; k < 3; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[k] + i), rgb[k]);
  }
  return i;
}

// The map clamp(clamp(v, 0, 255) + shift, lo, hi) as one clamp of v + shift: the bounds.
struct ShiftedBounds {
  int lo;
  int hi;
};

// In the word paths the shift is added to the unclamped YBR result, so the bounds are moved to
// keep one clamp equal to clamp(clamp(v, 0, 255) + shift, lo, hi). Example: shift -20, lo 0, hi
// 255 gives 0..235, and v = 300 gives 235 either way.
ShiftedBounds shiftedBounds(ByteShift map) {
  return {std::clamp(std::max(map.shift, map.lo), map.lo, map.hi),
          std::clamp(std::min(255 + map.shift, map.hi), map.lo, map.hi)};
}

VELMORA_AVX2 __m256i shiftBytes256(__m256i v, __m256i add, __m256i sub, __m256i lo, __m256i hi) {
  // Only one of add and sub is non-zero, so the saturating pair gives clamp(v + shift, 0, 255)
  // before the lo..hi clamp.
  return _mm256_min_epu8(_mm256_max_epu8(_mm256_subs_epu8(_mm256_adds_epu8(v, add), sub), lo), hi);
}

// The 16-byte shuffle masks in both lanes.
VELMORA_AVX2 __m256i laneShuffle(const ByteShuffle& mask) {
  // The 256-bit pshufb works within each 128-bit lane, so the same 16-byte mask is copied to both
  // lanes.
  return _mm256_broadcastsi128_si256(shuffleOf(mask));
}

VELMORA_AVX2 __m256i orOfShuffles(const __m256i (&v)[3], const __m256i (&masks)[3]) {
  return _mm256_or_si256(
      _mm256_or_si256(_mm256_shuffle_epi8(v[0], masks[0]), _mm256_shuffle_epi8(v[1], masks[1])),
      _mm256_shuffle_epi8(v[2], masks[2]));
}

// The one-pass row in 256-bit vectors, 32 pixels a step: pixels 0..15 in the low lanes and
// 16..31 in the high lanes, so the 16-pixel byte shuffles serve both.
template <dicom::ColourSamples Colour, bool Planar>
__attribute__((target("avx2"))) int colourBy32(const std::uint8_t* s, std::size_t plane,
                                               ByteShift map, std::uint8_t* d, int count) {
  __m256i split[3][3], join[3][3];
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 3; ++q) {
      split[p][q] = laneShuffle(kSplit[p][q]);
      join[q][p] = laneShuffle(kJoin[q][p]);
    }
  const ShiftedBounds bounds = shiftedBounds(map);
  const __m256i shiftWords = _mm256_set1_epi16(static_cast<std::int16_t>(map.shift));
  const __m256i loWords = _mm256_set1_epi16(static_cast<std::int16_t>(bounds.lo));
  const __m256i hiWords = _mm256_set1_epi16(static_cast<std::int16_t>(bounds.hi));
  // The byte path uses map.lo and map.hi directly, because saturating byte arithmetic already
  // performs the first clamp to 0..255.
  const __m256i add = _mm256_set1_epi8(static_cast<char>(std::max(map.shift, 0)));
  const __m256i sub = _mm256_set1_epi8(static_cast<char>(std::max(-map.shift, 0)));
  const __m256i loBytes = _mm256_set1_epi8(static_cast<char>(map.lo));
  const __m256i hiBytes = _mm256_set1_epi8(static_cast<char>(map.hi));
  int i = 0;
  for (; i + 32 <= count; i += 32) {
    const auto at = static_cast<std::size_t>(i);
    __m256i samples[3];
    if constexpr (Planar) {
      for (int p = 0; p < 3; ++p) samples[p] = load32(s + p * plane + at);
    } else {
      const std::uint8_t* in = s + 3 * at;
      __m256i blocks[3];
      for (int q = 0; q < 3; ++q)
        blocks[q] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(in + 48 + 16 * q),
                                        reinterpret_cast<const __m128i*>(in + 16 * q));
      for (int p = 0; p < 3; ++p) samples[p] = orOfShuffles(blocks, split[p]);
    }
    __m256i bgr[3];
    // The YBR path yields R, G, B planes, which are reordered so that blue is written first.
    if constexpr (Colour != dicom::ColourSamples::Rgb) {
      __m256i rgb[3];
      ybrBytes256<Colour>(samples, shiftWords, loWords, hiWords, rgb);
      bgr[0] = rgb[2];
      bgr[1] = rgb[1];
      bgr[2] = rgb[0];
    } else {
      // Sample k goes to slot 2 - k, so the red sample becomes the third byte of each output
      // pixel.
      for (int k = 0; k < 3; ++k)
        bgr[2 - k] = shiftBytes256(samples[k], add, sub, loBytes, hiBytes);
    }
    std::uint8_t* out = d + 3 * at;
    // The stores mirror the loads: the low lane fills bytes 0..47 of the step and the high lane
    // fills 48..95.
    for (int q = 0; q < 3; ++q)
      _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(out + 48 + 16 * q),
                           reinterpret_cast<__m128i*>(out + 16 * q), orOfShuffles(bgr, join[q]));
  }
  return i;
}

#undef VELMORA_AVX2

// The same in 512-bit vectors, 64 pixels a step, with the split and the join as byte permutes.
#define VELMORA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline
#define VELMORA_AVX512_FUNCTION __attribute__((target("avx512f,avx512bw,avx512vbmi")))

using WideShuffle = std::array<std::uint8_t, 64>;

// 64 pixels are 192 bytes in three 64-byte blocks. A two-source permute reaches bytes 0..127,
// blocks 0 and 1. Bytes from block 2 come from a masked one-source permute, with one bit per
// output byte in fromThird. Example: plane 2, o = 42 is byte 128, block 2's byte 0.
struct WideSplit {
  std::array<WideShuffle, 3> firstTwo;  // plane p from blocks 0 and 1
  std::array<WideShuffle, 3> third;     // plane p from block 2
  std::array<std::uint64_t, 3> fromThird;
};

constexpr WideSplit wideSplit() {
  WideSplit w{};
  for (int p = 0; p < 3; ++p)
    for (int o = 0; o < 64; ++o) {
      const int at = 3 * o + p;
      if (at < 128) {
        w.firstTwo[p][o] = static_cast<std::uint8_t>(at);
      } else {
        w.third[p][o] = static_cast<std::uint8_t>(at - 128);
        w.fromThird[p] |= std::uint64_t{1} << o;
      }
    }
  return w;
}

struct WideJoin {
  std::array<WideShuffle, 3> firstTwo;  // output block q from the first and second planes
  std::array<WideShuffle, 3> third;     // output block q from the third plane
  std::array<std::uint64_t, 3> fromThird;
};

// Output byte at = 64q + j takes channel at % 3 of pixel at / 3. Channel 0 comes from the first
// source, index pixel, and channel 1 from the second, index 64 + pixel. Channel 2 takes a masked
// permute of the third plane.
constexpr WideJoin wideJoin() {
  WideJoin w{};
  for (int q = 0; q < 3; ++q)
    for (int j = 0; j < 64; ++j) {
      const int at = 64 * q + j;
      const auto pixel = static_cast<std::uint8_t>(at / 3);
      switch (at % 3) {
        case 0:
          w.firstTwo[q][j] = pixel;
          break;
        case 1:
          w.firstTwo[q][j] = static_cast<std::uint8_t>(64 + pixel);
          break;
        default:
          w.third[q][j] = pixel;
          w.fromThird[q] |= std::uint64_t{1} << j;
      }
    }
  return w;
}

// Interleaved pixels with their first and third bytes swapped: output block q from input blocks
// q and q + 1 (block 2: 1 and 2); block 1 also takes one byte from block 2.
struct WideSwap {
  std::array<WideShuffle, 3> firstTwo;
  WideShuffle third{};
  std::uint64_t fromThird = 0;
};

// from = 3(at / 3) + 2 - at % 3 swaps the first and third bytes of each pixel. Block 2 is permuted
// from input blocks 1 and 2, so its indices drop 64. Example: at = 126 (pixel 42, byte 0) reads
// 128, the single byte of block 2 that block 1 needs.
constexpr WideSwap wideSwap() {
  WideSwap w{};
  for (int q = 0; q < 3; ++q)
    for (int j = 0; j < 64; ++j) {
      const int at = 64 * q + j;
      const int from = 3 * (at / 3) + 2 - at % 3 - (q == 2 ? 64 : 0);
      if (from < 128) {
        w.firstTwo[q][j] = static_cast<std::uint8_t>(from);
      } else {
        w.third[j] = static_cast<std::uint8_t>(from - 128);
        w.fromThird |= std::uint64_t{1} << j;
      }
    }
  return w;
}

constexpr WideSplit kWideSplit = wideSplit();
constexpr WideJoin kWideJoin = wideJoin();
constexpr WideSwap kWideSwap = wideSwap();

VELMORA_AVX512 __m512i load64(const std::uint8_t* s) { return _mm512_loadu_si512(s); }

VELMORA_AVX512 __m512i roundedTerm512(__m512i twiceV, std::int16_t k) {
  const __m512i high = _mm512_mulhi_epi16(twiceV, _mm512_set1_epi16(k));
  return _mm512_srai_epi16(_mm512_add_epi16(high, _mm512_set1_epi16(1)), 1);
}

VELMORA_AVX512 __m512i pairFactors512(std::int16_t kx, std::int16_t ky) {
  return _mm512_set1_epi32(wordPair(kx, ky));
}

// floor((Y share + kcb Cb + kcr Cr) / 65536), the Y share already holding the rounding.
VELMORA_AVX512 __m512i roundedWithY512(__m512i yLow, __m512i yHigh, __m512i chromaLow,
                                       __m512i chromaHigh, std::int16_t kcb, std::int16_t kcr) {
  const __m512i factors = pairFactors512(kcb, kcr);
  const __m512i low = _mm512_add_epi32(yLow, _mm512_madd_epi16(chromaLow, factors));
  const __m512i high = _mm512_add_epi32(yHigh, _mm512_madd_epi16(chromaHigh, factors));
  return _mm512_packs_epi32(_mm512_srai_epi32(low, 16), _mm512_srai_epi32(high, 16));
}

VELMORA_AVX512 __m512i roundedPair512(__m512i x, __m512i y, std::int16_t kx, std::int16_t ky) {
  const __m512i factors = pairFactors512(kx, ky);
  const __m512i half = _mm512_set1_epi32(32768);
  const __m512i low =
      _mm512_add_epi32(_mm512_madd_epi16(_mm512_unpacklo_epi16(x, y), factors), half);
  const __m512i high =
      _mm512_add_epi32(_mm512_madd_epi16(_mm512_unpackhi_epi16(x, y), factors), half);
  return _mm512_packs_epi32(_mm512_srai_epi32(low, 16), _mm512_srai_epi32(high, 16));
}

struct WordsRgb {
  __m512i red, green, blue;
};

// 32 pixels of Y, Cb, Cr words to R, G, B words, `shift` added.
template <dicom::ColourSamples Colour>
VELMORA_AVX512 WordsRgb ybrWords512(__m512i y, __m512i cb, __m512i cr, __m512i shift) {
  cb = _mm512_sub_epi16(cb, _mm512_set1_epi16(128));
  cr = _mm512_sub_epi16(cr, _mm512_set1_epi16(128));
  WordsRgb out;
  if constexpr (Colour == dicom::ColourSamples::YbrFull) {
    const __m512i ys = _mm512_add_epi16(y, shift);
    out.red =
        _mm512_add_epi16(_mm512_add_epi16(ys, cr), roundedTerm512(_mm512_add_epi16(cr, cr), 26345));
    out.green = _mm512_add_epi16(_mm512_sub_epi16(ys, cr), roundedPair512(cb, cr, -22554, 18734));
    out.blue = _mm512_add_epi16(_mm512_add_epi16(ys, _mm512_add_epi16(cb, cb)),
                                roundedTerm512(_mm512_add_epi16(cb, cb), -14942));
  } else {
    // Y's share, 10773 (Y - 16) + 32768 with the rounding, is formed once for the three.
    const __m512i yFactors = pairFactors512(10773, -17450);
    const __m512i eight = _mm512_set1_epi16(8);
    const __m512i yLow = _mm512_madd_epi16(_mm512_unpacklo_epi16(y, eight), yFactors);
    const __m512i yHigh = _mm512_madd_epi16(_mm512_unpackhi_epi16(y, eight), yFactors);
    const __m512i chromaLow = _mm512_unpacklo_epi16(cb, cr);
    const __m512i chromaHigh = _mm512_unpackhi_epi16(cb, cr);
    const __m512i ys = _mm512_add_epi16(y, _mm512_sub_epi16(shift, _mm512_set1_epi16(16)));
    out.red = _mm512_add_epi16(_mm512_add_epi16(ys, _mm512_add_epi16(cr, cr)),
                               roundedWithY512(yLow, yHigh, chromaLow, chromaHigh, 0, -26475));
    out.green =
        _mm512_add_epi16(_mm512_sub_epi16(ys, cr),
                         roundedWithY512(yLow, yHigh, chromaLow, chromaHigh, -25675, 12257));
    out.blue = _mm512_add_epi16(_mm512_add_epi16(ys, _mm512_add_epi16(cb, cb)),
                                roundedWithY512(yLow, yHigh, chromaLow, chromaHigh, 1129, 0));
  }
  return out;
}

// The even and the odd pixels of 64 bytes as words, and back: no byte moves between lanes.
VELMORA_AVX512 __m512i evenWords(__m512i bytes) {
  return _mm512_and_si512(bytes, _mm512_set1_epi16(0x00FF));
}
VELMORA_AVX512 __m512i oddWords(__m512i bytes) { return _mm512_srli_epi16(bytes, 8); }

// Even and odd words kept to lo..hi (within 0..255) and put back together as bytes.
VELMORA_AVX512 __m512i bytesOfClamped(__m512i even, __m512i odd, __m512i lo, __m512i hi) {
  return _mm512_or_si512(_mm512_min_epi16(_mm512_max_epi16(even, lo), hi),
                         _mm512_slli_epi16(_mm512_min_epi16(_mm512_max_epi16(odd, lo), hi), 8));
}

VELMORA_AVX512 __m512i loadShuffle(const WideShuffle& s) { return _mm512_loadu_si512(s.data()); }

// The map on bytes: clamp(v + shift, lo, hi) with saturating byte arithmetic.
VELMORA_AVX512 __m512i shiftBytes(__m512i v, __m512i add, __m512i sub, __m512i lo, __m512i hi) {
  return _mm512_min_epu8(_mm512_max_epu8(_mm512_subs_epu8(_mm512_adds_epu8(v, add), sub), lo), hi);
}

template <dicom::ColourSamples Colour, bool Planar>
VELMORA_AVX512_FUNCTION int colourBy64(const std::uint8_t* s, std::size_t plane, ByteShift map,
                                       std::uint8_t* d, int count) {
  const bool convert = Colour != dicom::ColourSamples::Rgb;
  const WideJoin& join = kWideJoin;
  __m512i splitLow[3], splitHigh[3], joinLow[3], joinHigh[3];
  for (int k = 0; k < 3; ++k) {
    splitLow[k] = loadShuffle(kWideSplit.firstTwo[k]);
    splitHigh[k] = loadShuffle(kWideSplit.third[k]);
    joinLow[k] = loadShuffle(join.firstTwo[k]);
    joinHigh[k] = loadShuffle(join.third[k]);
  }
  const ShiftedBounds bounds = shiftedBounds(map);
  const __m512i shiftWords = _mm512_set1_epi16(static_cast<std::int16_t>(map.shift));
  const __m512i loWords = _mm512_set1_epi16(static_cast<std::int16_t>(bounds.lo));
  const __m512i hiWords = _mm512_set1_epi16(static_cast<std::int16_t>(bounds.hi));
  const __m512i add = _mm512_set1_epi8(static_cast<char>(std::max(map.shift, 0)));
  const __m512i sub = _mm512_set1_epi8(static_cast<char>(std::max(-map.shift, 0)));
  const __m512i loBytes = _mm512_set1_epi8(static_cast<char>(map.lo));
  const __m512i hiBytes = _mm512_set1_epi8(static_cast<char>(map.hi));
  int i = 0;
  for (; i + 64 <= count; i += 64) {
    const auto at = static_cast<std::size_t>(i);
    __m512i samples[3];
    if constexpr (Planar) {
      for (int p = 0; p < 3; ++p) samples[p] = load64(s + p * plane + at);
    } else {
      // The three 64-byte blocks hold the 64 interleaved pixels. Each plane comes from a permute
      // of blocks 0 and 1, with the fromThird bits replaced from block 2.
      const __m512i blocks[3] = {load64(s + 3 * at), load64(s + 3 * at + 64),
                                 load64(s + 3 * at + 128)};
      for (int p = 0; p < 3; ++p)
        samples[p] = _mm512_mask_permutexvar_epi8(
            _mm512_permutex2var_epi8(blocks[0], splitLow[p], blocks[1]), kWideSplit.fromThird[p],
            splitHigh[p], blocks[2]);
    }
    __m512i red, green, blue;
    if constexpr (convert) {
      const WordsRgb even = ybrWords512<Colour>(evenWords(samples[0]), evenWords(samples[1]),
                                                evenWords(samples[2]), shiftWords);
      const WordsRgb odd = ybrWords512<Colour>(oddWords(samples[0]), oddWords(samples[1]),
                                               oddWords(samples[2]), shiftWords);
      red = bytesOfClamped(even.red, odd.red, loWords, hiWords);
      green = bytesOfClamped(even.green, odd.green, loWords, hiWords);
      blue = bytesOfClamped(even.blue, odd.blue, loWords, hiWords);
    } else {
      red = shiftBytes(samples[0], add, sub, loBytes, hiBytes);
      green = shiftBytes(samples[1], add, sub, loBytes, hiBytes);
      blue = shiftBytes(samples[2], add, sub, loBytes, hiBytes);
    }
    // blue is the first join source and red the third, so each output pixel is written B, G, R.
    for (int q = 0; q < 3; ++q) {
      const __m512i pixels = _mm512_mask_permutexvar_epi8(
          _mm512_permutex2var_epi8(blue, joinLow[q], green), join.fromThird[q], joinHigh[q], red);
      _mm512_storeu_si512(d + 3 * at + 64 * q, pixels);
    }
  }
  return i;
}

// Interleaved R, G, B through the map to B, G, R: every byte maps alike, then one permute a block.
VELMORA_AVX512_FUNCTION int swapBy64(const std::uint8_t* s, ByteShift map, std::uint8_t* d,
                                     int count) {
  const __m512i add = _mm512_set1_epi8(static_cast<char>(std::max(map.shift, 0)));
  const __m512i sub = _mm512_set1_epi8(static_cast<char>(std::max(-map.shift, 0)));
  const __m512i lo = _mm512_set1_epi8(static_cast<char>(map.lo));
  const __m512i hi = _mm512_set1_epi8(static_cast<char>(map.hi));
  const __m512i order[3] = {loadShuffle(kWideSwap.firstTwo[0]), loadShuffle(kWideSwap.firstTwo[1]),
                            loadShuffle(kWideSwap.firstTwo[2])};
  const __m512i orderThird = loadShuffle(kWideSwap.third);
  int i = 0;
  for (; i + 64 <= count; i += 64) {
    const std::size_t at = 3 * static_cast<std::size_t>(i);
    __m512i b[3];
    // Every byte of an interleaved block maps alike, so the map is applied before the bytes are
    // reordered.
    for (int k = 0; k < 3; ++k) b[k] = shiftBytes(load64(s + at + 64 * k), add, sub, lo, hi);
    _mm512_storeu_si512(d + at, _mm512_permutex2var_epi8(b[0], order[0], b[1]));
    _mm512_storeu_si512(d + at + 64,
                        _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(b[0], order[1], b[1]),
                                                     kWideSwap.fromThird, orderThird, b[2]));
    _mm512_storeu_si512(d + at + 128, _mm512_permutex2var_epi8(b[1], order[2], b[2]));
  }
  return i;
}

// 64 indices looked up in a 256-entry byte table held in four vectors.
VELMORA_AVX512 __m512i lookUp256(__m512i indices, __mmask64 upperHalf, const __m512i* table) {
  // permutex2var uses the low 7 bits of each index over two 64-byte tables, which gives entries
  // 0..127 or 128..255. The index's top bit, taken as the upperHalf mask, picks between the two
  // results.
  return _mm512_mask_blend_epi8(upperHalf, _mm512_permutex2var_epi8(table[0], indices, table[1]),
                                _mm512_permutex2var_epi8(table[2], indices, table[3]));
}

// All three colour tables stay in registers, 4 × 64 bytes each, for the whole row. The return
// value is the count done, a multiple of 64.
VELMORA_AVX512_FUNCTION int indexedBy64(const std::uint8_t* indices, const IndexColours& colours,
                                        std::uint8_t* d, int count) {
  __m512i blue[4], green[4], red[4];
  for (int k = 0; k < 4; ++k) {
    blue[k] = load64(colours.blue.data() + 64 * k);
    green[k] = load64(colours.green.data() + 64 * k);
    red[k] = load64(colours.red.data() + 64 * k);
  }
  __m512i joinLow[3], joinHigh[3];
  for (int q = 0; q < 3; ++q) {
    joinLow[q] = loadShuffle(kWideJoin.firstTwo[q]);
    joinHigh[q] = loadShuffle(kWideJoin.third[q]);
  }
  int i = 0;
  for (; i + 64 <= count; i += 64) {
    const __m512i at = load64(indices + i);
    // movepi8_mask collects the top bit of each index, which marks indices 128..255.
    const __mmask64 upperHalf = _mm512_movepi8_mask(at);
    const __m512i b = lookUp256(at, upperHalf, blue);
    const __m512i g = lookUp256(at, upperHalf, green);
    const __m512i r = lookUp256(at, upperHalf, red);
    for (int q = 0; q < 3; ++q) {
      const __m512i pixels = _mm512_mask_permutexvar_epi8(
          _mm512_permutex2var_epi8(b, joinLow[q], g), kWideJoin.fromThird[q], joinHigh[q], r);
      _mm512_storeu_si512(d + 3 * static_cast<std::size_t>(i) + 64 * q, pixels);
    }
  }
  return i;
}

#undef VELMORA_AVX512
#undef VELMORA_AVX512_FUNCTION

bool hasWideBytePermutes() { return canUse(VectorFeature::Avx512Vbmi); }

bool hasSsse3() { return canUse(VectorFeature::Ssse3); }

bool hasAvx2() { return canUse(VectorFeature::Avx2); }

#endif

}  // namespace

// The vector loop returns a multiple of 16. The scalar loop continues from that pixel, so any
// count works.
void splitPixels(const std::uint8_t* s, std::uint8_t* first, std::uint8_t* second,
                 std::uint8_t* third, int count) {
  int i = 0;
#if defined(VELMORA_X86_VECTORS)
  if (hasSsse3()) i = splitBy16(s, first, second, third, count);
#endif
  for (; i < count; ++i) {
    first[i] = s[3 * i];
    second[i] = s[3 * i + 1];
    third[i] = s[3 * i + 2];
  }
}

namespace {

// Pixels `from` to `count` of YBR planes in RGB, the colour space fixed for the loop so that the
// vectorizer takes it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(VELMORA_PLAIN_LOOPS_ONLY)
#define VELMORA_PLANE_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define VELMORA_PLANE_LOOP
#endif
// GCC builds an AVX2 copy and a default copy of this loop and picks one at run time. The template
// fixes the colour space so that the branch leaves the inner loop.
template <dicom::ColourSamples Colour>
VELMORA_PLANE_LOOP void planesToRgb(const std::uint8_t* __restrict first,
                                    const std::uint8_t* __restrict second,
                                    const std::uint8_t* __restrict third,
                                    std::uint8_t* __restrict red, std::uint8_t* __restrict green,
                                    std::uint8_t* __restrict blue, int from, int count) {
  for (int i = from; i < count; ++i) {
    const dicom::Rgb8 c = dicom::ToRgb(Colour, first[i], second[i], third[i]);
    red[i] = c.red;
    green[i] = c.green;
    blue[i] = c.blue;
  }
}
#undef VELMORA_PLANE_LOOP

}  // namespace

void colourPlanesToRgb(dicom::ColourSamples colour, const std::uint8_t* first,
                       const std::uint8_t* second, const std::uint8_t* third, std::uint8_t* red,
                       std::uint8_t* green, std::uint8_t* blue, int count) {
  if (count <= 0) return;
  // RGB planes need no conversion and are copied as they are.
  if (colour == dicom::ColourSamples::Rgb) {
    const auto n = static_cast<std::size_t>(count);
    std::memcpy(red, first, n);
    std::memcpy(green, second, n);
    std::memcpy(blue, third, n);
    return;
  }
  int i = 0;
#if defined(VELMORA_X86_VECTORS)
  // The AVX2 loop handles multiples of 32 pixels. The scalar loop starts at the returned i.
  if (hasAvx2()) {
    i = colour == dicom::ColourSamples::YbrFull
            ? ybrBy32<dicom::ColourSamples::YbrFull>(first, second, third, red, green, blue, count)
            : ybrBy32<dicom::ColourSamples::YbrPartial>(first, second, third, red, green, blue,
                                                        count);
  }
#endif
  if (colour == dicom::ColourSamples::YbrFull)
    planesToRgb<dicom::ColourSamples::YbrFull>(first, second, third, red, green, blue, i, count);
  else
    planesToRgb<dicom::ColourSamples::YbrPartial>(first, second, third, red, green, blue, i, count);
}

void joinPixels(const std::uint8_t* first, const std::uint8_t* second, const std::uint8_t* third,
                std::uint8_t* d, int count) {
  int i = 0;
#if defined(VELMORA_X86_VECTORS)
  // Like splitPixels: the vector loop does multiples of 16 and the scalar loop finishes.
  if (hasSsse3()) i = joinBy16(first, second, third, d, count);
#endif
  for (; i < count; ++i) {
    d[3 * i] = first[i];
    d[3 * i + 1] = second[i];
    d[3 * i + 2] = third[i];
  }
}

#if defined(VELMORA_X86_VECTORS)
namespace {

// A plane of 0 means interleaved samples. Any other value is the byte distance between the planes.
// Interleaved RGB on the wide path needs no split, only a byte swap.
template <dicom::ColourSamples Colour>
int colourRowBy(bool wide, const std::uint8_t* s, std::size_t plane, ByteShift map, std::uint8_t* d,
                int count) {
  if (wide) {
    if constexpr (Colour == dicom::ColourSamples::Rgb)
      if (plane == 0) return swapBy64(s, map, d, count);
    return plane != 0 ? colourBy64<Colour, true>(s, plane, map, d, count)
                      : colourBy64<Colour, false>(s, plane, map, d, count);
  }
  return plane != 0 ? colourBy32<Colour, true>(s, plane, map, d, count)
                    : colourBy32<Colour, false>(s, plane, map, d, count);
}

}  // namespace
#endif

int colourPixelsToBgr([[maybe_unused]] dicom::ColourSamples colour,
                      [[maybe_unused]] const std::uint8_t* s, [[maybe_unused]] std::size_t plane,
                      [[maybe_unused]] ByteShift map, [[maybe_unused]] std::uint8_t* d,
                      [[maybe_unused]] int count) {
#if defined(VELMORA_X86_VECTORS)
  // The 512-bit path is preferred when the CPU has it, and AVX2 is the fallback. Without either,
  // nothing is converted and 0 is returned.
  const bool wide = hasWideBytePermutes();
  if (!wide && !hasAvx2()) return 0;
  switch (colour) {
    case dicom::ColourSamples::Rgb:
      return colourRowBy<dicom::ColourSamples::Rgb>(wide, s, plane, map, d, count);
    case dicom::ColourSamples::YbrFull:
      return colourRowBy<dicom::ColourSamples::YbrFull>(wide, s, plane, map, d, count);
    case dicom::ColourSamples::YbrPartial:
      return colourRowBy<dicom::ColourSamples::YbrPartial>(wide, s, plane, map, d, count);
  }
#endif
  return 0;
}

int indexedPixelsToBgr([[maybe_unused]] const std::uint8_t* indices,
                       [[maybe_unused]] const IndexColours& colours,
                       [[maybe_unused]] std::uint8_t* d, [[maybe_unused]] int count) {
#if defined(VELMORA_X86_VECTORS)
  // Only the AVX-512 VBMI path exists here. Otherwise 0 tells the caller to map every pixel
  // itself.
  if (hasWideBytePermutes()) return indexedBy64(indices, colours, d, count);
#endif
  return 0;
}

}  // namespace velmora::viewer
