#include "tools/core/region_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "dicom/core/stored_value.h"
#include "tools/core/tool_labels.h"

namespace velmora::tools {

namespace {

// Inclusive pixel range of one axis, kept inside 0..size-1; empty when first > last.
struct Range {
  std::int64_t first = 0;
  std::int64_t last = -1;
  std::int64_t count() const { return last >= first ? last - first + 1 : 0; }
};

Range pixelRange(double lo, double hi, int size) {
  Range r;
  if (!std::isfinite(lo) || !std::isfinite(hi)) return r;
  const double first = std::max(std::ceil(lo), 0.0);
  const double last = std::min(std::trunc(hi), static_cast<double>(size) - 1);
  if (first > last) return r;
  r.first = static_cast<std::int64_t>(first);
  r.last = static_cast<std::int64_t>(last);
  return r;
}

enum class Layout { Gray8, Rgb8, Unsigned16, Signed16, ZeroValues, NoValues };

Layout layoutOf(const TGlbParam& p) {
  if (p.BitsAllocated == 8) {
    if (p.SamplesPerPixel == 1) return Layout::Gray8;
    if (p.SamplesPerPixel == 3) return Layout::Rgb8;
    return Layout::ZeroValues;
  }
  if (p.BitsAllocated == 16) {
    if (p.PixelRepresentation == 0) return Layout::Unsigned16;
    if (p.PixelRepresentation == 1) return Layout::Signed16;
    return Layout::ZeroValues;
  }
  return Layout::NoValues;
}

std::size_t bytesPerPixel(Layout l) {
  switch (l) {
    case Layout::Gray8:
      return 1;
    case Layout::Rgb8:
      return 3;
    case Layout::Unsigned16:
    case Layout::Signed16:
      return 2;
    default:
      return 0;
  }
}

// The frame holds every pixel the ranges may read.
bool frameReadable(const TGlbParam& p, Layout l) {
  if (p.Pixels == nullptr || p.Columns <= 0 || p.Rows <= 0) return false;
  const std::size_t bpp = bytesPerPixel(l);
  if (bpp == 0) return true;
  return static_cast<std::uint64_t>(p.Columns) * static_cast<std::uint64_t>(p.Rows) * bpp <=
         p.PixelBytes;
}

// Integer sums over the chosen pixels: S1 of the values (RGB: the truncated grey), S2 of their
// squares; RGB also W1, W2 of the weighted sums 30 R + 59 G + 11 B, the untruncated grey x 100.
struct Sums {
  std::int64_t n = 0;
  std::int64_t s1 = 0;
  __int128 s2 = 0;
  std::int64_t w1 = 0;
  __int128 w2 = 0;
};

// Adds columns first..last of row `row`: gray samples by their stored value, RGB (or the RGB of
// YBR samples) by its grey.
void addRow(const TGlbParam& p, Layout l, std::int64_t row, std::int64_t first, std::int64_t last,
            Sums& sums) {
  if (last < first) return;
  const std::int64_t count = last - first + 1;
  sums.n += count;
  const std::size_t base = static_cast<std::size_t>(row * p.Columns + first);
  std::int64_t s1 = 0;
  std::int64_t s2 = 0;  // one row of squares fits: 65536 columns x 2^32
  const dicom::GraySamples gray =
      dicom::GraySamples::Of(p.BitsAllocated, p.BitsStored, p.HighBit, p.PixelRepresentation == 1);
  // The value before Invert, through the Modality LUT when there is one.
  const auto shown = [&p](std::int32_t v) -> std::int64_t {
    v = p.Inversion.original(v);
    return p.ModalityLut ? p.ModalityLut->map(v) : v;
  };
  switch (l) {
    case Layout::Gray8: {
      const std::uint8_t* px = p.Pixels + base;
      for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t v = shown(gray.value(px[i]));
        s1 += v;
        s2 += v * v;
      }
      break;
    }
    case Layout::Rgb8: {
      const std::uint8_t* px = p.Pixels + base * 3;
      // The colour before Invert.
      const auto before = [&p](std::uint8_t v) {
        return static_cast<std::uint8_t>(p.Inversion.original(v));
      };
      std::int64_t w1 = 0;
      std::int64_t w2 = 0;
      for (std::int64_t i = 0; i < count; ++i) {
        const dicom::Rgb8 c =
            dicom::ToRgb(p.Colour, before(px[3 * i]), before(px[3 * i + 1]), before(px[3 * i + 2]));
        const std::int64_t w = 30 * c.red + 59 * c.green + 11 * c.blue;
        s1 += w / 100;
        w1 += w;
        w2 += w * w;
      }
      sums.w1 += w1;
      sums.w2 += w2;
      break;
    }
    case Layout::Unsigned16:
    case Layout::Signed16: {
      const std::uint8_t* px = p.Pixels + base * 2;
      for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t v =
            shown(gray.value(static_cast<std::uint32_t>(px[2 * i] | (px[2 * i + 1] << 8))));
        s1 += v;
        s2 += v * v;
      }
      break;
    }
    default:
      break;
  }
  sums.s1 += s1;
  sums.s2 += s2;
}

struct MeanDev {
  double mean = 0.0;
  double dev = 0.0;
};

// Mean of the values and the sample deviation sqrt(S / (n - 1)), S the sum of the squared
// differences to that mean, computed exactly from the integer sums. 16-bit values are rescaled;
// RGB deviations use the untruncated grey around the mean of the truncated one.
MeanDev meanDev(const Sums& s, Layout l, const TGlbParam& p) {
  MeanDev r;
  if (l == Layout::NoValues) return r;
  if (l == Layout::ZeroValues || s.n < 1) {
    r.mean = p.BitsAllocated == 16 ? p.RescaleIntercept : 0.0;
    return r;
  }
  const double n = static_cast<double>(s.n);
  const double raw = static_cast<double>(s.s1) / n;
  const __int128 nn = s.n;
  double S = 0.0;
  switch (l) {
    case Layout::Gray8:
      r.mean = raw;
      S = static_cast<double>(nn * s.s2 - static_cast<__int128>(s.s1) * s.s1) / n;
      break;
    case Layout::Rgb8: {
      // 10^4 n S = n W2 - 200 T W1 + 10^4 T^2, T the sum of the truncated grey values.
      const __int128 t = s.s1;
      const __int128 num = nn * s.w2 - 200 * t * s.w1 + 10000 * t * t;
      r.mean = raw;
      S = static_cast<double>(num) / (10000.0 * n);
      break;
    }
    case Layout::Unsigned16:
    case Layout::Signed16: {
      // Values of a Modality LUT are its output already.
      const double slope = p.ModalityLut ? 1.0 : p.RescaleSlope;
      r.mean = raw * slope + (p.ModalityLut ? 0.0 : p.RescaleIntercept);
      const double centred =
          static_cast<double>(nn * s.s2 - static_cast<__int128>(s.s1) * s.s1) / n;
      S = slope * slope * centred;
      break;
    }
    default:
      break;
  }
  if (s.n >= 2 && S > 0) r.dev = std::sqrt(S / (n - 1));
  return r;
}

std::string areaText(double area, const Calibration& cal) {
  return "Area: " + formatFixed2(area) + (cal.Calibrated ? " sq.mm" : " sq.pix");
}

}  // namespace

StatsTexts rectangleStats(const TBox& b, const TGlbParam& p, const Calibration& cal) {
  StatsTexts t;
  double area = (b.X2 - b.X1) * (b.Y2 - b.Y1);
  if (cal.Calibrated) area *= cal.Spacing1 * cal.Spacing2;
  t.AreaText = areaText(area, cal);
  const Layout l = layoutOf(p);
  if (!frameReadable(p, l)) return t;
  const Range cols = pixelRange(b.X1, b.X2, p.Columns);
  const Range rows = pixelRange(b.Y1, b.Y2, p.Rows);
  if (cols.count() * rows.count() <= 1) return t;
  Sums s;
  if (bytesPerPixel(l) != 0) {
    for (std::int64_t r = rows.first; r <= rows.last; ++r)
      addRow(p, l, r, cols.first, cols.last, s);
  } else {
    s.n = cols.count() * rows.count();  // every value counts as 0
  }
  const MeanDev md = meanDev(s, l, p);
  const bool hu = p.ModalityLut ? p.ModalityLut->hounsfield : p.RescaleIntercept != 0;
  t.MeanText = "Mean: " + formatFixed2(md.mean) + (hu ? " HU" : " ");
  t.StdDevText = "Std.Dev.: " + formatFixed2(md.dev) + (hu ? " HU" : " ");
  return t;
}

StatsTexts ellipseStats(const TBox& b, const TGlbParam& p, const Calibration& cal) {
  StatsTexts t;
  const double a = (b.X2 - b.X1) / 2;
  const double bb = (b.Y2 - b.Y1) / 2;
  if (!(a >= 1e-8)) return t;
  double area = std::numbers::pi * a * bb;
  if (cal.Calibrated) area *= cal.Spacing1 * cal.Spacing2;
  t.AreaText = areaText(area, cal);
  const Layout l = layoutOf(p);
  if (!frameReadable(p, l)) return t;
  const Range cols = pixelRange(b.X1, b.X2, p.Columns);
  const Range rows = pixelRange(b.Y1, b.Y2, p.Rows);
  if (cols.count() * rows.count() <= 1) return t;
  const double cx = b.X1 + a;
  const double cy = b.Y1 + bb;
  // Per column the open row interval (top, bottom) inside the curve.
  const std::size_t w = static_cast<std::size_t>(cols.count());
  std::vector<std::int64_t> top(w), bottom(w);
  std::size_t widest = 0;
  for (std::size_t i = 0; i < w; ++i) {
    const double k = static_cast<double>(cols.first + static_cast<std::int64_t>(i));
    double d = a * a - (k - cx) * (k - cx);
    if (d < 0) d = 0;
    const double h = std::sqrt(d) * bb / a;
    top[i] = static_cast<std::int64_t>(std::ceil(cy - h));
    bottom[i] = static_cast<std::int64_t>(std::trunc(cy + h));
    if (bottom[i] - top[i] > bottom[widest] - top[widest]) widest = i;
  }
  // The intervals nest towards the widest column, so each row's inside columns are one run:
  // binary search for its ends on either side.
  auto inside = [&](std::size_t i, std::int64_t r) { return top[i] < r && r < bottom[i]; };
  Sums s;
  const bool values = bytesPerPixel(l) != 0;
  for (std::int64_t r = rows.first; r <= rows.last; ++r) {
    if (!inside(widest, r)) continue;
    std::size_t lo = 0, hi = widest;  // first inside in [0, widest]
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      if (inside(mid, r))
        hi = mid;
      else
        lo = mid + 1;
    }
    const std::size_t first = lo;
    lo = widest;
    hi = w - 1;  // last inside in [widest, w - 1]
    while (lo < hi) {
      const std::size_t mid = (lo + hi + 1) / 2;
      if (inside(mid, r))
        lo = mid;
      else
        hi = mid - 1;
    }
    const std::int64_t c0 = cols.first + static_cast<std::int64_t>(first);
    const std::int64_t c1 = cols.first + static_cast<std::int64_t>(lo);
    if (values)
      addRow(p, l, r, c0, c1, s);
    else
      s.n += c1 - c0 + 1;
  }
  const MeanDev md = meanDev(s, l, p);
  const bool hu = p.ModalityLut ? p.ModalityLut->hounsfield : p.RescaleIntercept != 0;
  t.MeanText = "Mean: " + formatFixed2(md.mean) + (hu ? " HU" : " ");
  t.StdDevText = "Std.Dev.:" + formatFixed2(md.dev) + (hu ? " HU" : " ");
  return t;
}

}  // namespace velmora::tools
