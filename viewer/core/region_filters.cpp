#include "viewer/core/region_filters.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

namespace velmora::viewer {

static_assert(std::endian::native == std::endian::little, "frames hold little-endian samples");

ImageRect clampRect(ImageRect rect, int columns, int rows) {
  const int maxX = std::max(columns - 1, 0);
  const int maxY = std::max(rows - 1, 0);
  return {std::clamp(rect.Left, 0, maxX), std::clamp(rect.Top, 0, maxY),
          std::clamp(rect.Right, 0, maxX), std::clamp(rect.Bottom, 0, maxY)};
}

ImageRect clampOrderedRect(ImageRect rect, int columns, int rows) {
  ImageRect r = clampRect(rect, columns, rows);
  if (r.Left > r.Right) std::swap(r.Left, r.Right);
  if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
  return r;
}

FrameView FilterFrame::view() const {
  FrameView v;
  v.bytes = bytes;
  v.columns = columns;
  v.rows = rows;
  v.bitsAllocated = bitsAllocated;
  v.samplesPerPixel = samplesPerPixel;
  v.pixelRepresentation = pixelRepresentation;
  v.bitsStored = storedBits;
  v.highBit = storedHighBit;
  v.colour = colour;
  return v;
}

namespace {

// One channel of the rectangle widened by the kernel's reach, as integers: the scratch copy
// every output pixel is computed from.
// Values are the samples minus `bias`: 16-bit lanes hold unsigned 16-bit samples shifted into
// the signed range, so that comparisons keep their order.
template <typename T>
struct PlaneOf {
  std::vector<T> values;
  int width = 0;   // rectangle columns + 2 x reach
  int height = 0;  // rectangle rows + 2 x reach
  const T* row(int y) const { return values.data() + static_cast<std::size_t>(y) * width; }
};
using Plane = PlaneOf<std::int32_t>;

template <typename T>
int biasFor(const FilterFrame& f) {
  return sizeof(T) == 2 && f.bitsAllocated == 16 && f.pixelRepresentation != 1 ? 32768 : 0;
}

struct Region {
  ImageRect rect;  // narrowed to what the kernel reaches
  int reach = 0;
  int columns() const { return rect.Right - rect.Left + 1; }
  int rows() const { return rect.Bottom - rect.Top + 1; }
  bool empty() const { return rect.Left > rect.Right || rect.Top > rect.Bottom; }
};

Region narrow(const FilterFrame& f, ImageRect rect, int reach) {
  const ImageRect c = clampRect(rect, f.columns, f.rows);
  return {{std::max(c.Left, reach), std::max(c.Top, reach),
           std::min(c.Right, f.columns - reach - 1), std::min(c.Bottom, f.rows - reach - 1)},
          reach};
}

std::size_t sampleIndex(const FilterFrame& f, int x, int y, int channel) {
  return (static_cast<std::size_t>(y) * static_cast<std::size_t>(f.columns) +
          static_cast<std::size_t>(x)) *
             static_cast<std::size_t>(f.samplesPerPixel) +
         static_cast<std::size_t>(channel);
}

template <typename T>
PlaneOf<T> extract(const FilterFrame& f, const Region& r, int channel) {
  PlaneOf<T> p;
  const int bias = biasFor<T>(f);
  p.width = r.columns() + 2 * r.reach;
  p.height = r.rows() + 2 * r.reach;
  p.values.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
  const int x0 = r.rect.Left - r.reach;
  const int y0 = r.rect.Top - r.reach;
  const dicom::GraySamples gray = f.view().graySamples();
  const bool plainBytes = !f.view().valuesTakenOut();
  std::vector<std::uint16_t> row16;
  for (int y = 0; y < p.height; ++y) {
    T* out = p.values.data() + static_cast<std::size_t>(y) * p.width;
    if (f.bitsAllocated == 8) {
      const std::uint8_t* in = f.bytes.data() + sampleIndex(f, x0, y0 + y, channel);
      const int step = f.samplesPerPixel;
      if (plainBytes) {
        for (int x = 0; x < p.width; ++x) out[x] = static_cast<T>(in[x * step]);
      } else {
        for (int x = 0; x < p.width; ++x) out[x] = static_cast<T>(gray.value(in[x]));
      }
    } else {
      // Samples are little endian, as the host is: whole rows move at once.
      const std::uint8_t* in = f.bytes.data() + 2 * sampleIndex(f, x0, y0 + y, 0);
      row16.resize(static_cast<std::size_t>(p.width));
      std::memcpy(row16.data(), in, row16.size() * 2);
      for (int x = 0; x < p.width; ++x) out[x] = static_cast<T>(gray.value(row16[x]) - bias);
    }
  }
  return p;
}

// Writes one output row of one channel into the frame: gray values into their stored bits.
template <typename T>
void store(const FilterFrame& f, int y, int left, int channel, const T* values, int count) {
  const int bias = biasFor<T>(f);
  const dicom::GraySamples gray = f.view().graySamples();
  if (f.bitsAllocated == 8) {
    std::uint8_t* out = f.bytes.data() + sampleIndex(f, left, y, channel);
    const int step = f.samplesPerPixel;
    if (f.samplesPerPixel == 3 || gray.wholeSample()) {
      for (int x = 0; x < count; ++x) out[x * step] = static_cast<std::uint8_t>(values[x]);
    } else {
      for (int x = 0; x < count; ++x)
        out[x] = static_cast<std::uint8_t>(gray.withValue(out[x], values[x]));
    }
  } else {
    std::uint8_t* out = f.bytes.data() + 2 * sampleIndex(f, left, y, 0);
    thread_local std::vector<std::uint16_t> row16;
    row16.resize(static_cast<std::size_t>(count));
    if (gray.wholeSample()) {
      for (int x = 0; x < count; ++x) row16[x] = static_cast<std::uint16_t>(values[x] + bias);
    } else {
      std::memcpy(row16.data(), out, row16.size() * 2);
      for (int x = 0; x < count; ++x)
        row16[x] = static_cast<std::uint16_t>(gray.withValue(row16[x], values[x] + bias));
    }
    std::memcpy(out, row16.data(), row16.size() * 2);
  }
}

struct SampleRange {
  std::int32_t low = 0;
  std::int32_t high = 255;
};

SampleRange rangeOf(const FilterFrame& f) {
  if (f.bitsAllocated == 8) {
    // Gray bytes whose value is narrower or signed keep to the value's range.
    const dicom::GraySamples gray = f.view().graySamples();
    if (f.view().valuesTakenOut()) return {gray.lowest(), gray.highest()};
    return {0, 255};
  }
  const int bits = std::clamp(f.bitsStored, 1, 16);
  if (f.pixelRepresentation == 1) return {-(1 << (bits - 1)), (1 << (bits - 1)) - 1};
  return {0, (1 << bits) - 1};
}

bool usable(const FilterFrame& f) {
  const FrameView v = f.view();
  return v.valid() && f.bytes.size() >= v.requiredBytes();
}

// Runs `rowKernel(plane, outputRow, y, values)` for every row and channel of the region; the
// plane is the unfiltered copy.
template <typename T = std::int32_t, typename RowKernel>
int runPerChannel(const FilterFrame& f, const Region& r, RowKernel&& rowKernel) {
  if (r.empty()) return 0;
  try {
    std::vector<T> out(static_cast<std::size_t>(r.columns()));
    for (int channel = 0; channel < f.samplesPerPixel; ++channel) {
      const PlaneOf<T> plane = extract<T>(f, r, channel);
      for (int y = 0; y < r.rows(); ++y) {
        rowKernel(plane, y + r.reach, out.data(), r.columns());
        store(f, r.rect.Top + y, r.rect.Left, channel, out.data(), r.columns());
      }
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 0;
}

template <typename T>
void sortPair(T& a, T& b) {
  const T lo = std::min(a, b);
  b = std::max(a, b);
  a = lo;
}

// Median of five by a comparison network: the value is the same whatever order the samples
// were gathered in.
template <typename T>
T median5(T p0, T p1, T p2, T p3, T p4) {
  sortPair(p0, p1);
  sortPair(p3, p4);
  sortPair(p0, p3);
  sortPair(p1, p4);
  sortPair(p1, p2);
  sortPair(p2, p3);
  sortPair(p1, p2);
  return p2;
}

template <typename T>
T median3(T a, T b, T c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// The 3 x 3 median of a row: every column's three values sorted once, then the median is the
// median of the largest low, the middle middle and the smallest high of three columns.
template <typename T>
void median9Row(const T* __restrict a, const T* __restrict b, const T* __restrict c,
                T* __restrict out, int count, std::vector<T>& scratch) {
  const int width = count + 2;
  scratch.resize(3 * static_cast<std::size_t>(width));
  T* __restrict lo = scratch.data();
  T* __restrict mid = lo + width;
  T* __restrict hi = mid + width;
  for (int x = 0; x < width; ++x) {
    T p = a[x], q = b[x], r = c[x];
    sortPair(p, q);
    sortPair(q, r);
    sortPair(p, q);
    lo[x] = p;
    mid[x] = q;
    hi[x] = r;
  }
  for (int x = 0; x < count; ++x) {
    const T maxLo = std::max(std::max(lo[x], lo[x + 1]), lo[x + 2]);
    const T minHi = std::min(std::min(hi[x], hi[x + 1]), hi[x + 2]);
    const T midMid = median3(mid[x], mid[x + 1], mid[x + 2]);
    out[x] = median3(maxLo, midMid, minHi);
  }
}

// The neighbourhood offsets (dx, dy) in gathering order: the cross is the column top to
// bottom, then the row's left arm, then its right arm; the box row by row, left to right.
std::vector<std::array<int, 2>> medianOffsets(int Mode, int k) {
  std::vector<std::array<int, 2>> offsets;
  if (Mode == kMedianCross) {
    for (int dy = -k; dy <= k; ++dy) offsets.push_back({0, dy});
    for (int dx = -k; dx < 0; ++dx) offsets.push_back({dx, 0});
    for (int dx = 1; dx <= k; ++dx) offsets.push_back({dx, 0});
  } else {
    for (int dy = -k; dy <= k; ++dy)
      for (int dx = -k; dx <= k; ++dx) offsets.push_back({dx, dy});
  }
  return offsets;
}

int medianGray(const FilterFrame& f, const Region& r, int Mode) {
  const std::vector<std::array<int, 2>> offsets = medianOffsets(Mode, r.reach);
  const std::size_t n = offsets.size();
  const int k = r.reach;
  if (k == 1) {
    // Every sample fits 16-bit lanes (unsigned 16-bit samples shifted by the bias).
    std::vector<std::int16_t> scratch;
    return runPerChannel<std::int16_t>(
        f, r, [&](const PlaneOf<std::int16_t>& p, int y, std::int16_t* out, int count) {
          const std::int16_t* a = p.row(y - 1);
          const std::int16_t* b = p.row(y);
          const std::int16_t* c = p.row(y + 1);
          if (Mode == kMedianBox) {
            median9Row(a, b, c, out, count, scratch);
          } else {
            for (int x = 0; x < count; ++x)
              out[x] = median5(a[x + 1], b[x], b[x + 1], b[x + 2], c[x + 1]);
          }
        });
  }
  return runPerChannel(f, r, [&](const Plane& p, int y, std::int32_t* out, int count) {
    std::array<std::int32_t, 25> gathered{};
    for (int x = 0; x < count; ++x) {
      for (std::size_t i = 0; i < n; ++i)
        gathered[i] = p.row(y + offsets[i][1])[x + k + offsets[i][0]];
      std::nth_element(gathered.begin(), gathered.begin() + (n - 1) / 2, gathered.begin() + n);
      out[x] = gathered[(n - 1) / 2];
    }
  });
}

// RGB: whole pixels sorted by 30 R + 59 G + 11 B, largest first, equal keys in gathering order
// (a stable exchange sort); the middle pixel is taken.
int medianRgb(const FilterFrame& f, const Region& r, int Mode) {
  const std::vector<std::array<int, 2>> offsets = medianOffsets(Mode, r.reach);
  const int n = static_cast<int>(offsets.size());
  const std::vector<std::uint8_t> scratch(f.bytes.begin(), f.bytes.end());
  for (int y = r.rect.Top; y <= r.rect.Bottom; ++y) {
    for (int x = r.rect.Left; x <= r.rect.Right; ++x) {
      std::array<int, 25> keys{};
      std::array<const std::uint8_t*, 25> pixels{};
      for (int i = 0; i < n; ++i) {
        const std::uint8_t* p =
            scratch.data() + sampleIndex(f, x + offsets[i][0], y + offsets[i][1], 0);
        const dicom::Rgb8 c = dicom::ToRgb(f.colour, p[0], p[1], p[2]);
        int key = 30 * c.red + 59 * c.green + 11 * c.blue;
        // Insertion keeps equal keys in gathering order.
        int at = i;
        while (at > 0 && keys[at - 1] < key) {
          keys[at] = keys[at - 1];
          pixels[at] = pixels[at - 1];
          --at;
        }
        keys[at] = key;
        pixels[at] = p;
      }
      const std::uint8_t* middle = pixels[(n - 1) / 2];
      std::copy_n(middle, 3, f.bytes.data() + sampleIndex(f, x, y, 0));
    }
  }
  return 0;
}

// Smooth: running column sums of the unfiltered rows kept in a ring, each output the sum of
// 2K + 1 neighbouring column sums. Samples enter the sums as non-negative values (signed ones
// with the sign bit flipped, i.e. shifted by half their range), so a sum S lies in
// 0 .. N x 65535 (N = 9 or 25). The signed mean truncated toward zero is floor(S / N) from
// N x the shift up and ceil(S / N) below; unsigned means are floor(S / N). The quotient comes from
// a float product: S + 0.5 is exact and stays at least 1 / 2N away from a multiple of N, far
// beyond the product's rounding error, so the truncated product is the exact integer quotient.

// The row loops, built for AVX2 as well where the processor has it (VELMORA_BASELINE_LOOPS:
// the baseline build only, so that tests on an AVX2 machine run it).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(VELMORA_BASELINE_LOOPS)
#define VELMORA_ROW_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define VELMORA_ROW_LOOP
#endif

// Column sums move one row down: `fresh` enters, `row` leaves and takes its place.
VELMORA_ROW_LOOP void slideSums(std::int32_t* __restrict sums, std::int32_t* __restrict row,
                                const std::int32_t* __restrict fresh, int count) {
  for (int x = 0; x < count; ++x) {
    sums[x] += fresh[x] - row[x];
    row[x] = fresh[x];
  }
}

template <int K>
inline void meanRowOf(const std::int32_t* __restrict sums, std::int32_t* __restrict line,
                      int count) {
  constexpr std::int32_t kCount = (2 * K + 1) * (2 * K + 1);
  constexpr float kInverse = 1.0F / static_cast<float>(kCount);
  for (int x = 0; x < count; ++x) {
    std::int32_t s = 0;
    for (int d = 0; d <= 2 * K; ++d) s += sums[x + d];
    line[x] = static_cast<std::int32_t>((static_cast<float>(s) + 0.5F) * kInverse);
  }
}

VELMORA_ROW_LOOP void meanRow3(const std::int32_t* sums, std::int32_t* line, int count) {
  meanRowOf<1>(sums, line, count);
}

VELMORA_ROW_LOOP void meanRow5(const std::int32_t* sums, std::int32_t* line, int count) {
  meanRowOf<2>(sums, line, count);
}

// Gray samples: the sums take each value where it sits in the sample, raw & field (its sign bit
// flipped when signed), i.e. the non-negative value times 2^shift; whole samples have the whole
// sample as field and shift 0. Sums and the float quotient scale exactly by that power of two,
// so the means are the same integers. They go back into the field, the bits around it kept.
struct InPlace {
  std::uint16_t field = 0xFFFF;
  std::uint16_t sign = 0;   // the value's top bit in place when signed
  std::uint16_t scale = 1;  // 2^shift
  float scaleDown = 1.0F;   // 2^-shift
  bool masked = false;      // bits around the value
};

InPlace inPlaceOf(const dicom::GraySamples& gray) {
  const std::uint32_t shift = gray.valueShift();
  return {static_cast<std::uint16_t>(gray.valueMask() << shift),
          static_cast<std::uint16_t>(gray.signBit() << shift),
          static_cast<std::uint16_t>(1U << shift), 1.0F / static_cast<float>(1U << shift),
          !gray.wholeSample()};
}

// The ring keeps the unfiltered rows as values in place; sums move straight from the samples.
template <typename Sample, bool Signed, bool Masked>
inline void slideSumsInPlaceOf(std::int32_t* __restrict sums, Sample* __restrict row,
                               const std::uint8_t* __restrict in, int count, InPlace v) {
  for (int x = 0; x < count; ++x) {
    Sample value;
    std::memcpy(&value, in + sizeof(Sample) * static_cast<std::size_t>(x), sizeof(Sample));
    if constexpr (Masked) value = static_cast<Sample>(value & v.field);
    if constexpr (Signed) value = static_cast<Sample>(value ^ v.sign);
    sums[x] += static_cast<std::int32_t>(value) - static_cast<std::int32_t>(row[x]);
    row[x] = value;
  }
}

template <typename Sample>
VELMORA_ROW_LOOP void slideSumsInPlace(std::int32_t* sums, Sample* row, const std::uint8_t* in,
                                       int count, InPlace v) {
  if (v.sign != 0) {
    if (v.masked) {
      slideSumsInPlaceOf<Sample, true, true>(sums, row, in, count, v);
    } else {
      slideSumsInPlaceOf<Sample, true, false>(sums, row, in, count, v);
    }
  } else if (v.masked) {
    slideSumsInPlaceOf<Sample, false, true>(sums, row, in, count, v);
  } else {
    slideSumsInPlaceOf<Sample, false, false>(sums, row, in, count, v);
  }
}

// Signed values are means of the shifted values, rounded up below the shift.
template <typename Sample, int K, bool Signed, bool Masked>
inline void meanRowInPlaceOf(const std::int32_t* __restrict sums, std::uint8_t* __restrict out,
                             int count, InPlace v) {
  constexpr std::int32_t kCount = (2 * K + 1) * (2 * K + 1);
  const float inverse = v.scaleDown / static_cast<float>(kCount);
  const float half = 0.5F * static_cast<float>(v.scale);
  const std::int32_t shifted = kCount * std::int32_t{v.sign};
  const std::int32_t roundUp = (kCount - 1) * std::int32_t{v.scale};
  for (int x = 0; x < count; ++x) {
    std::int32_t s = 0;
    for (int d = 0; d <= 2 * K; ++d) s += sums[x + d];
    if constexpr (Signed) s += roundUp & -static_cast<std::int32_t>(s < shifted);
    auto value =
        static_cast<Sample>(static_cast<std::int32_t>((static_cast<float>(s) + half) * inverse));
    std::uint8_t* at = out + sizeof(Sample) * static_cast<std::size_t>(x);
    if constexpr (Masked) {
      Sample raw;
      std::memcpy(&raw, at, sizeof(Sample));
      value = static_cast<Sample>((raw & ~v.field) | (value * v.scale));
    }
    if constexpr (Signed) value = static_cast<Sample>(value ^ v.sign);
    std::memcpy(at, &value, sizeof(Sample));
  }
}

template <typename Sample, int K>
VELMORA_ROW_LOOP void meanRowInPlace(const std::int32_t* sums, std::uint8_t* out, int count,
                                     InPlace v) {
  if (v.sign != 0) {
    if (v.masked) {
      meanRowInPlaceOf<Sample, K, true, true>(sums, out, count, v);
    } else {
      meanRowInPlaceOf<Sample, K, true, false>(sums, out, count, v);
    }
  } else if (v.masked) {
    meanRowInPlaceOf<Sample, K, false, true>(sums, out, count, v);
  } else {
    meanRowInPlaceOf<Sample, K, false, false>(sums, out, count, v);
  }
}

template <typename Sample, int K>
void smoothGray(const FilterFrame& f, const Region& r, std::vector<std::int32_t>& scratch) {
  constexpr int kSide = 2 * K + 1;
  const InPlace v = inPlaceOf(f.view().graySamples());
  const int width = r.columns() + 2 * K;
  const std::size_t w = static_cast<std::size_t>(width);
  scratch.assign(w, 0);
  std::int32_t* sums = scratch.data();
  const auto sampleAt = [&](int x, int y) {
    return f.bytes.data() + sizeof(Sample) * sampleIndex(f, x, y, 0);
  };
  // Zero rows enter the sums as nothing: the first rows slide in over them.
  std::vector<Sample> ring(w * kSide, 0);
  const int x0 = r.rect.Left - K;
  const int top = r.rect.Top - K;
  for (int i = 0; i < kSide; ++i)
    slideSumsInPlace(sums, ring.data() + static_cast<std::size_t>(i) * w, sampleAt(x0, top + i),
                     width, v);
  int oldest = 0;
  for (int y = r.rect.Top; y <= r.rect.Bottom; ++y) {
    meanRowInPlace<Sample, K>(sums, sampleAt(r.rect.Left, y), r.columns(), v);
    // The next row below enters in place of the top one; rows below y are unwritten.
    if (y < r.rect.Bottom) {
      slideSumsInPlace(sums, ring.data() + static_cast<std::size_t>(oldest) * w,
                       sampleAt(x0, y + K + 1), width, v);
      oldest = oldest + 1 == kSide ? 0 : oldest + 1;
    }
  }
}

// RGB frames, one of the three interleaved channels.
template <int K>
void smoothRgb(const FilterFrame& f, const Region& r, int channel,
               std::vector<std::int32_t>& scratch) {
  constexpr int kSide = 2 * K + 1;
  const int width = r.columns() + 2 * K;
  const int count = r.columns();
  const std::size_t w = static_cast<std::size_t>(width);
  scratch.assign(w * (kSide + 2), 0);
  std::int32_t* ring = scratch.data();    // kSide unfiltered rows
  std::int32_t* sums = ring + kSide * w;  // their column sums
  std::int32_t* line = sums + w;          // one row in or out
  const int x0 = r.rect.Left - K;
  const auto load = [&](int y, std::int32_t* __restrict to) {
    const std::uint8_t* __restrict in = f.bytes.data() + sampleIndex(f, x0, y, channel);
    for (int x = 0; x < width; ++x) to[x] = in[x * 3];
  };
  const int top = r.rect.Top - K;
  for (int i = 0; i < kSide; ++i) {
    std::int32_t* row = ring + static_cast<std::size_t>(i) * w;
    load(top + i, row);
    for (int x = 0; x < width; ++x) sums[x] += row[x];
  }
  int oldest = 0;
  for (int y = r.rect.Top; y <= r.rect.Bottom; ++y) {
    if constexpr (K == 1) {
      meanRow3(sums, line, count);
    } else {
      meanRow5(sums, line, count);
    }
    std::uint8_t* __restrict out = f.bytes.data() + sampleIndex(f, r.rect.Left, y, channel);
    for (int x = 0; x < count; ++x) out[x * 3] = static_cast<std::uint8_t>(line[x]);
    // The next row below enters in place of the top one; rows below y are unwritten.
    if (y < r.rect.Bottom) {
      load(y + K + 1, line);
      slideSums(sums, ring + static_cast<std::size_t>(oldest) * w, line, width);
      oldest = oldest + 1 == kSide ? 0 : oldest + 1;
    }
  }
}

template <int K>
int smoothRegion(const FilterFrame& f, const Region& r) {
  if (r.empty()) return 0;
  try {
    std::vector<std::int32_t> scratch;
    if (f.bitsAllocated == 16) {
      smoothGray<std::uint16_t, K>(f, r, scratch);
    } else if (f.samplesPerPixel == 3) {
      for (int channel = 0; channel < 3; ++channel) smoothRgb<K>(f, r, channel, scratch);
    } else {
      smoothGray<std::uint8_t, K>(f, r, scratch);
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 0;
}

}  // namespace

int smoothFrame(const FilterFrame& f, ImageRect rect, int Factor) {
  if (!usable(f) || (Factor != 1 && Factor != 2)) return -1;
  const Region r = narrow(f, rect, Factor);
  return Factor == 1 ? smoothRegion<1>(f, r) : smoothRegion<2>(f, r);
}

int sharpenFrame(const FilterFrame& f, ImageRect rect, int Factor) {
  if (!usable(f) || Factor < 1 || Factor > 5) return -1;
  const int k = Factor == 5 ? 2 : 1;
  const int centre = Factor == 5 ? 10 : 14 - 2 * Factor;
  const int divisor = Factor == 5 ? 6 : 10 - 2 * Factor;
  const SampleRange range = rangeOf(f);
  const Region r = narrow(f, rect, k);
  return runPerChannel(f, r, [&](const Plane& p, int y, std::int32_t* out, int count) {
    const std::int32_t* up = p.row(y - k);
    const std::int32_t* mid = p.row(y);
    const std::int32_t* down = p.row(y + k);
    for (int x = 0; x < count; ++x) {
      const int c = x + k;
      const std::int32_t v =
          (centre * mid[c] - up[c] - mid[c - k] - mid[c + k] - down[c]) / divisor;
      out[x] = std::clamp(v, range.low, range.high);
    }
  });
}

int medianFrame(const FilterFrame& f, ImageRect rect, int Mode, int Factor) {
  if (!usable(f) || (Mode != kMedianCross && Mode != kMedianBox) || (Factor != 1 && Factor != 2)) {
    return -1;
  }
  const Region r = narrow(f, rect, Factor);
  if (f.samplesPerPixel == 3) {
    if (r.empty()) return 0;
    try {
      return medianRgb(f, r, Mode);
    } catch (const std::bad_alloc&) {
      return -1;
    }
  }
  return medianGray(f, r, Mode);
}

}  // namespace velmora::viewer
