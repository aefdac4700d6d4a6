#include "viewer/core/gray_window.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <vector>

#include "viewer/core/colour_palette.h"

namespace velmora::viewer {

static_assert(std::endian::native == std::endian::little, "frames hold little-endian samples");

GrayWindow clampWindow(GrayWindow window) {
  double width = window.width;
  if (std::isnan(width) || width < 0.0) width = 0.0;
  width = std::min(width, kMaxWindowWidth);
  double center = std::isnan(window.center) ? 0.0 : window.center;
  center = std::clamp(center, kMinWindowCenter, kMaxWindowCenter);
  return {width, center};
}

GrayWindow defaultWindow(const GrayWindow& fileWindow, int bitsAllocated, int samplesPerPixel,
                         double rescaleIntercept, double rescaleSlope, PixelRange pixelRange) {
  if (samplesPerPixel != 1 || bitsAllocated == 8) return kByteWindow;
  if (bitsAllocated != 16) return fileWindow;
  if (fileWindow.width != 0.0 || fileWindow.center != 0.0) {
    const GrayWindow stored{fileWindow.width / rescaleSlope,
                            (fileWindow.center - rescaleIntercept) / rescaleSlope};
    // A zero or broken slope gives no usable window: the pixel range stands in.
    if (std::isfinite(stored.width) && std::isfinite(stored.center)) return stored;
  }
  const double width = static_cast<double>(pixelRange.largest) - pixelRange.smallest;
  return {width, pixelRange.smallest + width / 2.0};
}

bool isMonochrome1(std::string_view photometric) { return photometric == "MONOCHROME1"; }
bool isMonochrome1(std::u16string_view photometric) { return photometric == u"MONOCHROME1"; }

namespace {

// Up to this many ramp entries are computed one by one; longer ramps are written in runs.
constexpr std::int64_t kShortRamp = 2048;

// Ramp quotient of value v: ((v - lowerEdge + 1) x 256) / w, the product in 64-bit integers.
double rampQuotient(std::int64_t v, std::int64_t lowerEdge, double w) {
  return static_cast<double>((v - lowerEdge + 1) * 256) / w;
}

// A long ramp never decreases, so it is written as runs of one value each; a run ends where the
// quotient first reaches the next value, found from an estimate and checked against the exact
// quotient, so the entries are those of the one-by-one computation.
void writeLongRamp(std::uint8_t* entry0, std::int64_t low, std::int64_t high,
                   std::int64_t lowerEdge, double w, double lo, double hi, bool monochrome1) {
  for (std::int64_t v = low; v < high;) {
    const double shown = std::trunc(std::clamp(rampQuotient(v, lowerEdge, w), lo, hi));
    std::int64_t end = high;
    if (shown < hi) {
      const double next = shown + 1.0;  // first value of the following run
      const double estimate = std::ceil(static_cast<double>(lowerEdge) - 1.0 + next * w / 256.0);
      end = static_cast<std::int64_t>(
          std::clamp(estimate, static_cast<double>(v + 1), static_cast<double>(high)));
      while (end > v + 1 && rampQuotient(end - 1, lowerEdge, w) >= next) --end;
      while (end < high && rampQuotient(end, lowerEdge, w) < next) ++end;
    }
    const auto value = static_cast<std::uint8_t>(shown);
    std::memset(entry0 + v, monochrome1 ? 255 - value : value, static_cast<std::size_t>(end - v));
    v = end;
  }
}

// The ramp of a window the renderer received as 32-bit floats.
GrayRamp rampOf(float widthF, float centerF, bool monochrome1, bool paletteActive) {
  const double w = widthF;
  const double c = centerF;
  return {static_cast<std::int64_t>(std::trunc(c - w / 2.0)), w,
          static_cast<std::uint8_t>(paletteActive ? 1 : 0),
          static_cast<std::uint8_t>(paletteActive ? 254 : 255), monochrome1};
}

}  // namespace

GrayLut::GrayLut() : table_(std::make_unique<std::uint8_t[]>(kSize)) {}

void GrayLut::build(GrayWindow window, bool monochrome1, bool paletteActive) {
  const GrayWindow safe = clampWindow(window);
  // The renderer receives the window as 32-bit floats; the clamped range fits them.
  const auto widthF = static_cast<float>(safe.width);
  const auto centerF = static_cast<float>(safe.center);
  if (built_ && widthF == lastWidth_ && centerF == lastCenter_ && monochrome1 == lastMonochrome1_ &&
      paletteActive == lastPalette_) {
    return;
  }
  const GrayRamp ramp = rampOf(widthF, centerF, monochrome1, paletteActive);
  const double w = ramp.width;
  const std::int64_t lowerEdge = ramp.lowerEdge;
  const auto upperEdge = static_cast<std::int64_t>(std::trunc(double{centerF} + w / 2.0));
  const std::int64_t low = std::max<std::int64_t>(lowerEdge, kMinValue);
  const std::int64_t high = std::min<std::int64_t>(upperEdge, kMaxValue);

  const std::uint8_t darkest = ramp.darkest;
  const std::uint8_t brightest = ramp.brightest;
  const std::uint8_t belowValue = monochrome1 ? brightest : darkest;
  const std::uint8_t aboveValue = monochrome1 ? darkest : brightest;
  std::uint8_t* entry0 = table_.get() - kMinValue;

  // Below the window: v <= low (MONOCHROME1: v < low), filled first.
  const std::int64_t belowEnd = monochrome1 ? low - 1 : low;  // last v written
  if (belowEnd >= kMinValue) {
    const std::int64_t last = std::min<std::int64_t>(belowEnd, kMaxValue);
    std::memset(table_.get(), belowValue, static_cast<std::size_t>(last - kMinValue + 1));
  }
  // Above the window: v >= high.
  if (high <= kMaxValue) {
    const std::int64_t first = std::max<std::int64_t>(high, kMinValue);
    std::memset(entry0 + first, aboveValue, static_cast<std::size_t>(kMaxValue - first + 1));
  }
  // The ramp, written last: low <= v < high. Clamping the quotient before truncating it keeps a
  // tiny width from overflowing the conversion.
  const double lo = darkest;
  const double hi = brightest;
  if (high - low <= kShortRamp) {
    for (std::int64_t v = low; v < high; ++v) {
      const auto value =
          static_cast<std::uint8_t>(std::clamp(rampQuotient(v, lowerEdge, w), lo, hi));
      entry0[v] = monochrome1 ? static_cast<std::uint8_t>(255 - value) : value;
    }
  } else {
    writeLongRamp(entry0, low, high, lowerEdge, w, lo, hi, monochrome1);
  }

  linearForm_.reset();
  linearFormSearched_ = false;
  built_ = true;
  lastWidth_ = widthF;
  lastCenter_ = centerF;
  lastMonochrome1_ = monochrome1;
  lastPalette_ = paletteActive;
}

void GrayLut::build(GrayWindow window, bool monochrome1, bool paletteActive, const VoiLook& voi) {
  if (voi.plainWindow()) {
    build(window, monochrome1, paletteActive);
    return;
  }
  const GrayWindow safe = clampWindow(window);
  FillVoiEntries(table_.get() - kMinValue, voi, safe.width, safe.center, paletteActive ? 1 : 0,
                 paletteActive ? 254 : 255, monochrome1);
  built_ = false;
  linearForm_.reset();
  linearFormSearched_ = true;
}

const GrayLinearForm* GrayLut::linearForm() {
  if (!linearFormSearched_) {
    linearForm_ = findLinearForm(zeroEntry(),
                                 rampOf(lastWidth_, lastCenter_, lastMonochrome1_, lastPalette_));
    linearFormSearched_ = true;
  }
  return linearForm_ ? &*linearForm_ : nullptr;
}

namespace {

// Calls mapRow(source row, destination row) for each row of the region of a one-sample source
// of `sampleBytes` bytes a sample.
template <typename MapRow>
void forEachGrayRow(const GrayRenderArgs& a, std::size_t sampleBytes, int rows, MapRow mapRow) {
  const FrameView& src = a.source;
  const std::size_t srcStride = static_cast<std::size_t>(src.columns) * sampleBytes;
  for (int k = 0; k < rows; ++k) {
    mapRow(src.bytes.data() + static_cast<std::size_t>(a.sourceTop + k) * srcStride +
               static_cast<std::size_t>(a.sourceLeft) * sampleBytes,
           a.destination.row(a.destinationTop + k) + a.destinationLeft);
  }
}

template <typename Sample>
void mapGrayRows(const GrayRenderArgs& a, const std::uint8_t* table, int columns, int rows) {
  forEachGrayRow(a, sizeof(Sample), rows, [&](const std::uint8_t* s, std::uint8_t* d) {
    int i = 0;
    if constexpr (sizeof(Sample) == 1) {
      for (; i < columns; ++i) d[i] = table[s[i]];
    } else {
      // Four independent lookups per step keep both load ports busy.
      for (; i + 4 <= columns; i += 4) {
        Sample v0, v1, v2, v3;  // little-endian host
        std::memcpy(&v0, s + 2 * i, 2);
        std::memcpy(&v1, s + 2 * i + 2, 2);
        std::memcpy(&v2, s + 2 * i + 4, 2);
        std::memcpy(&v3, s + 2 * i + 6, 2);
        const std::uint8_t b0 = table[v0];
        const std::uint8_t b1 = table[v1];
        const std::uint8_t b2 = table[v2];
        const std::uint8_t b3 = table[v3];
        d[i] = b0;
        d[i + 1] = b1;
        d[i + 2] = b2;
        d[i + 3] = b3;
      }
      for (; i < columns; ++i) {
        Sample value;
        std::memcpy(&value, s + 2 * i, sizeof value);
        d[i] = table[value];
      }
    }
  });
}

// The values of `count` samples, kept to 16 bits. A plain loop over restrict pointers, for the
// vectorizer.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(VELMORA_BASELINE_LOOPS)
__attribute__((target_clones("avx2", "default")))
#endif
void takeValues16(const std::uint8_t* __restrict raw, std::int16_t* __restrict out, int count,
                  dicom::GraySamples gray) {
  for (int i = 0; i < count; ++i) {
    std::uint16_t sample;  // little-endian host
    std::memcpy(&sample, raw + 2 * i, 2);
    out[i] = static_cast<std::int16_t>(gray.value(sample));
  }
}

// Samples whose value is not the whole unsigned sample (bits around it, or signed 8-bit): each
// row's values are taken out first, then mapped as whole samples are.
template <typename Sample>
void mapValueRows(const GrayRenderArgs& a, const std::uint8_t* table, const GrayLinearForm* form,
                  int columns, int rows) {
  const dicom::GraySamples gray = a.source.graySamples();
  thread_local std::vector<std::int16_t> values;
  values.resize(static_cast<std::size_t>(std::max(columns, 0)));
  std::int16_t* v = values.data();
  forEachGrayRow(a, sizeof(Sample), rows, [&](const std::uint8_t* s, std::uint8_t* d) {
    if constexpr (sizeof(Sample) == 2) {
      takeValues16(s, v, columns, gray);
    } else {
      for (int i = 0; i < columns; ++i) v[i] = static_cast<std::int16_t>(gray.value(s[i]));
    }
    if (form) {
      mapLinearRow16(reinterpret_cast<const std::uint8_t*>(v), columns, d, *form, gray.isSigned());
    } else if (gray.isSigned()) {
      for (int i = 0; i < columns; ++i) d[i] = table[v[i]];
    } else {
      for (int i = 0; i < columns; ++i) d[i] = table[static_cast<std::uint16_t>(v[i])];
    }
  });
}

void mapLinearRows(const GrayRenderArgs& a, const GrayLinearForm& form, int columns, int rows) {
  const bool isSigned = a.source.pixelRepresentation == 1;
  const bool takeOut = a.source.valuesTakenOut();
  const int bitsStored = takeOut ? a.source.bitsStored : 16;
  const int highBit = takeOut ? a.source.highBit : 15;
  forEachGrayRow(a, 2, rows, [&](const std::uint8_t* s, std::uint8_t* d) {
    mapLinearRow16(s, columns, d, form, isSigned, bitsStored, highBit);
  });
}

// The table over byte values 0..255 as clamp(v + shift, lo, hi), when it is one: byte rows then
// map with vector arithmetic, the same bytes the table gives.
struct ByteShift {
  int shift = 0;
  int lo = 0;
  int hi = 255;
  std::uint8_t operator()(int v) const {
    return static_cast<std::uint8_t>(std::clamp(v + shift, lo, hi));
  }
};

std::optional<ByteShift> byteShiftOf(const std::uint8_t* table) {
  const auto [lo, hi] = std::minmax_element(table, table + 256);
  int inside = 0;
  while (inside < 256 && (table[inside] == *lo || table[inside] == *hi)) ++inside;
  if (inside == 256) return std::nullopt;
  const ByteShift map{table[inside] - inside, *lo, *hi};
  for (int v = 0; v < 256; ++v)
    if (table[v] != map(v)) return std::nullopt;
  return map;
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(VELMORA_BASELINE_LOOPS)
#define VELMORA_BYTE_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define VELMORA_BYTE_LOOP
#endif

// In byte arithmetic: a saturating add, a saturating subtract, then the clamp.
VELMORA_BYTE_LOOP void shiftRow8(const std::uint8_t* __restrict s, std::uint8_t* __restrict d,
                                 int count, ByteShift map) {
  const auto add = static_cast<std::uint8_t>(std::max(map.shift, 0));
  const auto sub = static_cast<std::uint8_t>(std::max(-map.shift, 0));
  const auto lo = static_cast<std::uint8_t>(map.lo);
  const auto hi = static_cast<std::uint8_t>(map.hi);
  for (int i = 0; i < count; ++i) {
    const auto up = static_cast<std::uint8_t>(
        255 - (std::max(static_cast<std::uint8_t>(255 - s[i]), add) - add));
    const auto down = static_cast<std::uint8_t>(std::max(up, sub) - sub);
    d[i] = std::min(std::max(down, lo), hi);
  }
}

// R, G, B pixels of `s` to B, G, R in `d`; five pixels a byte shuffle where the processor has
// one.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target("ssse3"))) int swapRedBlueBy5(const std::uint8_t* s, std::uint8_t* d,
                                                    int count) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  int i = 0;
  // Sixteen bytes are read and written for five pixels: the last is rewritten by the next step.
  for (; i + 6 <= count; i += 5) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * i), _mm_shuffle_epi8(pixels, order));
  }
  return i;
}
#endif

void swapRedBlue(const std::uint8_t* s, std::uint8_t* d, int count) {
  int i = 0;
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
  static const bool shuffle = __builtin_cpu_supports("ssse3");
  if (shuffle) i = swapRedBlueBy5(s, d, count);
#endif
  for (; i < count; ++i) {
    d[3 * i] = s[3 * i + 2];
    d[3 * i + 1] = s[3 * i + 1];
    d[3 * i + 2] = s[3 * i];
  }
}

// One row of colour pixels to B, G, R, the colour space and layout fixed for the whole frame:
// through the byte map when `Shift`, else through the table.
template <dicom::ColourSamples Colour, bool Planar, bool Shift>
VELMORA_BYTE_LOOP void mapRgbRow(const std::uint8_t* __restrict s, std::size_t plane,
                                 const std::uint8_t* __restrict table, ByteShift map, int count,
                                 std::uint8_t* __restrict d) {
  for (int i = 0; i < count; ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    const dicom::Rgb8 c = Planar ? dicom::ToRgb(Colour, s[at], s[plane + at], s[2 * plane + at])
                                 : dicom::ToRgb(Colour, s[3 * at], s[3 * at + 1], s[3 * at + 2]);
    if constexpr (Shift) {
      d[3 * at] = map(c.blue);
      d[3 * at + 1] = map(c.green);
      d[3 * at + 2] = map(c.red);
    } else {
      d[3 * at] = table[c.blue];
      d[3 * at + 1] = table[c.green];
      d[3 * at + 2] = table[c.red];
    }
  }
}

template <dicom::ColourSamples Colour, bool Planar, bool Shift>
void mapRgbRowsAs(const GrayRenderArgs& a, const std::uint8_t* table, ByteShift map, int columns,
                  int rows) {
  const FrameView& src = a.source;
  const auto srcCols = static_cast<std::size_t>(src.columns);
  const std::size_t plane = Planar ? src.pixelCount() : 0;
  const std::size_t pixelBytes = Planar ? 1 : 3;
  for (int k = 0; k < rows; ++k) {
    const std::size_t first = static_cast<std::size_t>(a.sourceTop + k) * srcCols +
                              static_cast<std::size_t>(a.sourceLeft);
    std::uint8_t* d =
        a.destination.row(a.destinationTop + k) + static_cast<std::size_t>(a.destinationLeft) * 3;
    if constexpr (Colour == dicom::ColourSamples::Rgb && !Planar && Shift) {
      // Every byte maps alike: map the row whole, then put the samples in B, G, R order.
      thread_local std::vector<std::uint8_t> mapped;
      mapped.resize(3 * static_cast<std::size_t>(columns));
      shiftRow8(src.bytes.data() + first * 3, mapped.data(), 3 * columns, map);
      swapRedBlue(mapped.data(), d, columns);
      continue;
    }
    mapRgbRow<Colour, Planar, Shift>(src.bytes.data() + first * pixelBytes, plane, table, map,
                                     columns, d);
  }
}

template <dicom::ColourSamples Colour, bool Planar>
void mapRgbRowsThrough(const GrayRenderArgs& a, const std::uint8_t* table, int columns, int rows) {
  if (const std::optional<ByteShift> map = byteShiftOf(table))
    mapRgbRowsAs<Colour, Planar, true>(a, table, *map, columns, rows);
  else
    mapRgbRowsAs<Colour, Planar, false>(a, table, {}, columns, rows);
}

template <bool Planar>
void mapRgbRowsIn(const GrayRenderArgs& a, const std::uint8_t* table, int columns, int rows) {
  switch (a.source.colour) {
    case dicom::ColourSamples::Rgb:
      mapRgbRowsThrough<dicom::ColourSamples::Rgb, Planar>(a, table, columns, rows);
      break;
    case dicom::ColourSamples::YbrFull:
      mapRgbRowsThrough<dicom::ColourSamples::YbrFull, Planar>(a, table, columns, rows);
      break;
    case dicom::ColourSamples::YbrPartial:
      mapRgbRowsThrough<dicom::ColourSamples::YbrPartial, Planar>(a, table, columns, rows);
      break;
  }
}

// Colour and layout are decided once for the frame, not per pixel.
void mapRgbRows(const GrayRenderArgs& a, const std::uint8_t* table, int columns, int rows) {
  if (a.source.planar)
    mapRgbRowsIn<true>(a, table, columns, rows);
  else
    mapRgbRowsIn<false>(a, table, columns, rows);
}

// Plain unsigned bytes: through the byte map where the table is one.
void mapByteRows(const GrayRenderArgs& a, const std::uint8_t* table, int columns, int rows) {
  const std::optional<ByteShift> map = byteShiftOf(table);
  if (!map) {
    mapGrayRows<std::uint8_t>(a, table, columns, rows);
    return;
  }
  forEachGrayRow(a, 1, rows,
                 [&](const std::uint8_t* s, std::uint8_t* d) { shiftRow8(s, d, columns, *map); });
}

}  // namespace

bool RenderGrayImage(const GrayRenderArgs& a, GrayLut& lut) {
  const FrameView& src = a.source;
  if (!src.valid() || !a.destination.valid()) return false;
  const int shownSamples = a.colours ? 3 : src.samplesPerPixel;
  if (a.destination.samplesPerPixel != shownSamples) return false;
  if (a.colours && src.samplesPerPixel != 1) return false;
  if (a.sourceLeft < 0 || a.sourceTop < 0 || a.sourceLeft >= src.columns ||
      a.sourceTop >= src.rows) {
    return false;
  }
  if (a.destinationLeft < 0 || a.destinationTop < 0 || a.destinationLeft >= a.destination.width ||
      a.destinationTop >= a.destination.height) {
    return false;
  }
  const int columns = std::min({std::max(a.regionColumns, 0), src.columns - a.sourceLeft,
                                a.destination.width - a.destinationLeft});
  const int rows = std::min(
      {std::max(a.regionRows, 0), src.rows - a.sourceTop, a.destination.height - a.destinationTop});
  if (a.colours) {
    MapPaletteColours(src, a.sourceLeft, a.sourceTop, columns, rows, a.destination,
                      a.destinationLeft, a.destinationTop, *a.colours);
    return true;
  }
  lut.build(a.window, a.monochrome1, a.paletteActive, a.voi);
  const std::uint8_t* table = lut.zeroEntry();
  if (a.modalityLut && src.samplesPerPixel == 1) {
    // The window applies to the table's output: entry v shows the window's entry of map(v).
    thread_local std::vector<std::uint8_t> mapped(GrayLut::kSize);
    for (int v = GrayLut::kMinValue; v <= GrayLut::kMaxValue; ++v)
      mapped[static_cast<std::size_t>(v - GrayLut::kMinValue)] = table[a.modalityLut->map(v)];
    table = mapped.data() - GrayLut::kMinValue;
    if (src.bitsAllocated == 8) {
      if (src.valuesTakenOut())
        mapValueRows<std::uint8_t>(a, table, nullptr, columns, rows);
      else
        mapByteRows(a, table, columns, rows);
    } else {
      if (src.valuesTakenOut())
        mapValueRows<std::uint16_t>(a, table, nullptr, columns, rows);
      else if (src.pixelRepresentation == 0)
        mapGrayRows<std::uint16_t>(a, table, columns, rows);
      else if (src.pixelRepresentation == 1)
        mapGrayRows<std::int16_t>(a, table, columns, rows);
    }
    return true;
  }
  if (src.bitsAllocated == 8 && src.samplesPerPixel == 1) {
    if (src.valuesTakenOut())
      mapValueRows<std::uint8_t>(a, table, nullptr, columns, rows);
    else
      mapByteRows(a, table, columns, rows);
  } else if (src.bitsAllocated == 8) {
    mapRgbRows(a, table, columns, rows);
  } else if (src.pixelRepresentation != 0 && src.pixelRepresentation != 1) {
    // Another representation writes nothing.
  } else if (const GrayLinearForm* form = lut.linearForm()) {
    mapLinearRows(a, *form, columns, rows);
  } else if (src.valuesTakenOut()) {
    mapValueRows<std::uint16_t>(a, table, nullptr, columns, rows);
  } else if (src.pixelRepresentation == 0) {
    mapGrayRows<std::uint16_t>(a, table, columns, rows);
  } else {
    mapGrayRows<std::int16_t>(a, table, columns, rows);
  }
  return true;
}

bool RenderGrayImage(const GrayRenderArgs& args) {
  GrayLut lut;
  return RenderGrayImage(args, lut);
}

}  // namespace velmora::viewer
