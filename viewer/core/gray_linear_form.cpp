#include "viewer/core/gray_linear_form.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "viewer/core/vector_intrinsics.h"
#include "viewer/core/vector_level.h"

namespace velmora::viewer {

namespace {

constexpr int kFirstSample = -32768;
constexpr int kLastSample = 65535;
// A table of 256 display values has at most 255 steps; more means the table is not a ramp.
constexpr std::size_t kMaxSteps = 256;

bool vectorKernelAvailable() { return canUse(VectorFeature::Avx2Fma); }

// Sample values where the table's entry differs from the one before, from kFirstSample + 1 on;
// nothing when there are more than kMaxSteps. Most of a table is flat: 64 bytes are compared with
// their neighbours at a time and only a block with a step is looked at byte by byte.
__attribute__((target("avx2"), always_inline)) inline bool flatBlock(const std::uint8_t* p) {
  const auto* v = reinterpret_cast<const __m256i*>(p);
  const auto* w = reinterpret_cast<const __m256i*>(p + 1);
  const __m256i same =
      _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(v), _mm256_loadu_si256(w)),
                       _mm256_cmpeq_epi8(_mm256_loadu_si256(v + 1), _mm256_loadu_si256(w + 1)));
  return _mm256_movemask_epi8(same) == -1;
}

__attribute__((target("avx2"))) std::optional<std::vector<int>> tableSteps(
    const std::uint8_t* entry0, const GrayRamp& ramp) {
  std::vector<int> steps;
  // Only where the ramp says entries can change; the rest is one fill value on each side.
  const auto first =
      static_cast<int>(std::clamp<std::int64_t>(ramp.changesFirst, kFirstSample, kLastSample));
  const auto last =
      static_cast<int>(std::clamp<std::int64_t>(ramp.changesLast, kFirstSample, kLastSample));
  const std::uint8_t* p = entry0 + first;
  const int count = last - first;  // comparisons of entry i + 1 with entry i
  int i = 0;
  for (; i < count; i += 64) {
    if (i + 64 <= count && flatBlock(p + i)) continue;
    for (int k = i; k < std::min(i + 64, count); ++k) {
      if (p[k] == p[k + 1]) continue;
      steps.push_back(first + k + 1);
      if (steps.size() > kMaxSteps) return std::nullopt;
    }
  }
  return steps;
}

// The values a form must reproduce exactly: both sides of every step and both ends. A form is
// monotonic in the sample, so it then equals the table on every flat stretch in between.
std::vector<int> checkPoints(const std::vector<int>& steps) {
  std::vector<int> points{kFirstSample, kLastSample};
  for (int step : steps) {
    points.push_back(step - 1);
    points.push_back(step);
  }
  return points;
}

// One entry the way the vector kernel computes it (called only where that kernel runs, so the
// fused multiply-add is one instruction here too).
__attribute__((target("avx2,fma"))) std::uint8_t entryOf(const GrayLinearForm& form, int value) {
  const auto x = static_cast<float>(static_cast<std::int32_t>(value + form.bias));
  float q = std::fma(x, form.scale, form.nudge);
  q = q < form.hi ? q : form.hi;  // the operand order of minps and maxps
  q = q > form.lo ? q : form.lo;
  return static_cast<std::uint8_t>(static_cast<std::int32_t>(q) ^ form.flip);
}

__attribute__((target("avx2,fma"))) bool formMatches(const GrayLinearForm& form,
                                                     const std::uint8_t* entry0,
                                                     const std::vector<int>& points) {
  return std::all_of(points.begin(), points.end(),
                     [&](int v) { return entryOf(form, v) == entry0[v]; });
}

// The nudge for `form.scale` that puts every check point on its table value, from the interval of
// nudges each point allows; nothing when the intervals do not meet.
std::optional<float> fittingNudge(const GrayLinearForm& form, const std::uint8_t* entry0,
                                  const std::vector<int>& points) {
  double lowest = -INFINITY;  // nudge >= lowest
  double highest = INFINITY;  // nudge < highest
  for (int v : points) {
    const double target = entry0[v] ^ form.flip;
    if (target < form.lo || target > form.hi) return std::nullopt;
    const double product =
        static_cast<double>(static_cast<float>(v + form.bias)) * static_cast<double>(form.scale);
    if (target > form.lo) lowest = std::max(lowest, target - product);
    if (target < form.hi) highest = std::min(highest, target + 1.0 - product);
  }
  if (!(lowest < highest)) return std::nullopt;
  if (std::isinf(lowest) || std::isinf(highest)) {
    return static_cast<float>(std::isinf(lowest) ? highest - 1.0 : lowest);
  }
  return static_cast<float>((lowest + highest) / 2.0);
}

}  // namespace

std::optional<GrayLinearForm> findLinearForm(const std::uint8_t* entry0, const GrayRamp& ramp) {
  if (!vectorKernelAvailable()) return std::nullopt;
  if (!(ramp.width > 0.0) || !std::isfinite(ramp.width)) return std::nullopt;
  const std::int64_t bias = 1 - ramp.lowerEdge;
  if (bias < -(std::int64_t{1} << 30) || bias > (std::int64_t{1} << 30)) return std::nullopt;
  const auto steps = tableSteps(entry0, ramp);
  if (!steps) return std::nullopt;
  const std::vector<int> points = checkPoints(*steps);

  GrayLinearForm form;
  form.bias = static_cast<std::int32_t>(bias);
  form.lo = ramp.darkest;
  form.hi = ramp.brightest;
  form.flip = ramp.monochrome1 ? 0xFF : 0x00;
  const auto scale = static_cast<float>(256.0 / ramp.width);
  if (!(scale > 0.0f) || !std::isfinite(scale)) return std::nullopt;
  // The rounded scale and its neighbours; the nudge absorbs the rest of the rounding.
  float candidates[] = {scale, std::nextafter(scale, INFINITY), std::nextafter(scale, 0.0f)};
  for (float candidate : candidates) {
    form.scale = candidate;
    const auto nudge = fittingNudge(form, entry0, points);
    if (!nudge) continue;
    form.nudge = *nudge;
    if (formMatches(form, entry0, points)) return form;
  }
  return std::nullopt;
}

namespace {

template <bool Signed>
__attribute__((target("avx2,fma"), always_inline)) inline __m256i mapEight(
    __m128i samples, __m256i bias, __m256 scale, __m256 nudge, __m256 lo, __m256 hi) {
  const __m256i wide = Signed ? _mm256_cvtepi16_epi32(samples) : _mm256_cvtepu16_epi32(samples);
  const __m256 x = _mm256_cvtepi32_ps(_mm256_add_epi32(wide, bias));
  const __m256 q = _mm256_fmadd_ps(x, scale, nudge);
  return _mm256_cvttps_epi32(_mm256_max_ps(_mm256_min_ps(q, hi), lo));
}

// The stored value of sixteen samples: its high bit moved up to bit 15, then down to bit 0.
template <bool Signed>
__attribute__((target("avx2"), always_inline)) inline __m256i takeValue(__m256i samples, __m128i up,
                                                                        __m128i down) {
  const __m256i top = _mm256_sll_epi16(samples, up);
  return Signed ? _mm256_sra_epi16(top, down) : _mm256_srl_epi16(top, down);
}

// 32 samples at `in` to 32 bytes at `out`.
template <bool Signed>
__attribute__((target("avx2,fma"), always_inline)) inline void mapThirtyTwo(
    const std::uint8_t* in, std::uint8_t* out, __m256i bias, __m256 scale, __m256 nudge, __m256 lo,
    __m256 hi, __m256i flip, __m128i up, __m128i down) {
  const __m256i a =
      takeValue<Signed>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)), up, down);
  const __m256i b =
      takeValue<Signed>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32)), up, down);
  const __m256i q0 = mapEight<Signed>(_mm256_castsi256_si128(a), bias, scale, nudge, lo, hi);
  const __m256i q1 = mapEight<Signed>(_mm256_extracti128_si256(a, 1), bias, scale, nudge, lo, hi);
  const __m256i q2 = mapEight<Signed>(_mm256_castsi256_si128(b), bias, scale, nudge, lo, hi);
  const __m256i q3 = mapEight<Signed>(_mm256_extracti128_si256(b, 1), bias, scale, nudge, lo, hi);
  // The packs work within 128-bit lanes; the final permute puts the four-byte groups in order.
  const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(q0, q1), _mm256_packs_epi32(q2, q3));
  const __m256i ordered =
      _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_xor_si256(ordered, flip));
}

template <bool Signed>
__attribute__((target("avx2,fma"))) void mapRow(const std::uint8_t* samples, int count,
                                                std::uint8_t* out, const GrayLinearForm& form,
                                                int up, int down) {
  const __m128i upCount = _mm_cvtsi32_si128(up);
  const __m128i downCount = _mm_cvtsi32_si128(down);
  const __m256i bias = _mm256_set1_epi32(form.bias);
  const __m256 scale = _mm256_set1_ps(form.scale);
  const __m256 nudge = _mm256_set1_ps(form.nudge);
  const __m256 lo = _mm256_set1_ps(form.lo);
  const __m256 hi = _mm256_set1_ps(form.hi);
  const __m256i flip = _mm256_set1_epi8(static_cast<char>(form.flip));
  int i = 0;
  for (; i + 32 <= count; i += 32) {
    mapThirtyTwo<Signed>(samples + 2 * i, out + i, bias, scale, nudge, lo, hi, flip, upCount,
                         downCount);
  }
  if (i < count) {
    // The last few samples go through the same arithmetic in a padded copy.
    alignas(32) std::uint8_t in[64] = {};
    alignas(32) std::uint8_t mapped[32];
    const int rest = count - i;
    std::memcpy(in, samples + 2 * i, static_cast<std::size_t>(rest) * 2);
    mapThirtyTwo<Signed>(in, mapped, bias, scale, nudge, lo, hi, flip, upCount, downCount);
    std::memcpy(out + i, mapped, static_cast<std::size_t>(rest));
  }
}

// The same arithmetic sixteen lanes at a time.
template <bool Signed, bool TakeOut>
__attribute__((target("avx512f,avx512bw,fma"), always_inline)) inline __m128i mapSixteen(
    __m256i samples, __m512i bias, __m512 scale, __m512 nudge, __m512 lo, __m512 hi) {
  const __m512i wide = Signed ? _mm512_cvtepi16_epi32(samples) : _mm512_cvtepu16_epi32(samples);
  const __m512 x = _mm512_cvtepi32_ps(_mm512_add_epi32(wide, bias));
  const __m512 q = _mm512_fmadd_ps(x, scale, nudge);
  return _mm512_cvtepi32_epi8(_mm512_cvttps_epi32(_mm512_max_ps(_mm512_min_ps(q, hi), lo)));
}

template <bool Signed, bool TakeOut>
__attribute__((target("avx512f,avx512bw,fma"), always_inline)) inline void mapSixtyFour(
    const std::uint8_t* in, std::uint8_t* out, __m512i bias, __m512 scale, __m512 nudge, __m512 lo,
    __m512 hi, __m512i flip, __m128i up, __m128i down) {
  __m512i a = _mm512_loadu_si512(in);
  __m512i b = _mm512_loadu_si512(in + 64);
  if constexpr (TakeOut) {
    a = _mm512_sll_epi16(a, up);
    b = _mm512_sll_epi16(b, up);
    a = Signed ? _mm512_sra_epi16(a, down) : _mm512_srl_epi16(a, down);
    b = Signed ? _mm512_sra_epi16(b, down) : _mm512_srl_epi16(b, down);
  }
  const __m128i q0 =
      mapSixteen<Signed, TakeOut>(_mm512_castsi512_si256(a), bias, scale, nudge, lo, hi);
  const __m128i q1 =
      mapSixteen<Signed, TakeOut>(_mm512_extracti64x4_epi64(a, 1), bias, scale, nudge, lo, hi);
  const __m128i q2 =
      mapSixteen<Signed, TakeOut>(_mm512_castsi512_si256(b), bias, scale, nudge, lo, hi);
  const __m128i q3 =
      mapSixteen<Signed, TakeOut>(_mm512_extracti64x4_epi64(b, 1), bias, scale, nudge, lo, hi);
  __m512i bytes = _mm512_castsi128_si512(q0);
  bytes = _mm512_inserti32x4(bytes, q1, 1);
  bytes = _mm512_inserti32x4(bytes, q2, 2);
  bytes = _mm512_inserti32x4(bytes, q3, 3);
  _mm512_storeu_si512(out, _mm512_xor_si512(bytes, flip));
}

template <bool Signed, bool TakeOut>
__attribute__((target("avx512f,avx512bw,fma"))) void mapRowWide(const std::uint8_t* samples,
                                                                int count, std::uint8_t* out,
                                                                const GrayLinearForm& form, int up,
                                                                int down) {
  const __m128i upCount = _mm_cvtsi32_si128(up);
  const __m128i downCount = _mm_cvtsi32_si128(down);
  const __m512i bias = _mm512_set1_epi32(form.bias);
  const __m512 scale = _mm512_set1_ps(form.scale);
  const __m512 nudge = _mm512_set1_ps(form.nudge);
  const __m512 lo = _mm512_set1_ps(form.lo);
  const __m512 hi = _mm512_set1_ps(form.hi);
  const __m512i flip = _mm512_set1_epi8(static_cast<char>(form.flip));
  int i = 0;
  for (; i + 64 <= count; i += 64) {
    mapSixtyFour<Signed, TakeOut>(samples + 2 * i, out + i, bias, scale, nudge, lo, hi, flip,
                                  upCount, downCount);
  }
  if (i < count) {
    // The last few samples go through the same arithmetic in a padded copy.
    alignas(64) std::uint8_t in[128] = {};
    alignas(64) std::uint8_t mapped[64];
    const int rest = count - i;
    std::memcpy(in, samples + 2 * i, static_cast<std::size_t>(rest) * 2);
    mapSixtyFour<Signed, TakeOut>(in, mapped, bias, scale, nudge, lo, hi, flip, upCount, downCount);
    std::memcpy(out + i, mapped, static_cast<std::size_t>(rest));
  }
}

}  // namespace

bool wideLinearKernelAvailable() {
  return canUse(VectorFeature::Avx512Bw) && vectorKernelAvailable();
}

void mapLinearRow16(const std::uint8_t* samples, int count, std::uint8_t* out,
                    const GrayLinearForm& form, bool isSigned, int bitsStored, int highBit,
                    LinearKernel kernel) {
  const int up = 15 - highBit;
  const int down = 16 - bitsStored;
  if (kernel == LinearKernel::Widest && wideLinearKernelAvailable()) {
    const bool takeOut = up != 0 || down != 0;
    if (isSigned)
      takeOut ? mapRowWide<true, true>(samples, count, out, form, up, down)
              : mapRowWide<true, false>(samples, count, out, form, up, down);
    else
      takeOut ? mapRowWide<false, true>(samples, count, out, form, up, down)
              : mapRowWide<false, false>(samples, count, out, form, up, down);
    return;
  }
  if (isSigned) {
    mapRow<true>(samples, count, out, form, up, down);
  } else {
    mapRow<false>(samples, count, out, form, up, down);
  }
}

}  // namespace velmora::viewer
