/*
 * Turns fractional margins into a pixel rectangle on the page, narrowed to the picture's aspect
 * ratio and centred, each corner clamped to the int range and truncated.
 */
#include "viewer/core/print_layout.h"

#include <cmath>
#include <limits>

namespace velmora::viewer {

namespace {

int truncated(double v) {
  if (std::isnan(v)) return 0;
  constexpr double kLow = std::numeric_limits<int>::min();
  constexpr double kHigh = std::numeric_limits<int>::max();
  // NaN gives 0, and values beyond int's range are clamped to its ends before truncation, so the
  // cast cannot overflow.
  return static_cast<int>(std::trunc(std::fmin(std::fmax(v, kLow), kHigh)));
}

}  // namespace

PrintRect fitPrintRect(double pageWidth, double pageHeight, double left, double top, double right,
                       double bottom, int width, int height) {
  double l = pageWidth * left;
  double t = pageHeight * top;
  double r = pageWidth * right;
  double b = pageHeight * bottom;
  if (width > 0 && height > 0) {
    const double aspect = static_cast<double>(width) / height;
    // Compared as products: an area of zero height counts as wider, not as a division by zero.
    if ((r - l) * height > width * (b - t)) {
      // Page 1000 x 1000, fractions 0, 0, 1, 0.5 and a 100 x 100 picture: 1000 x 100 > 100 x 500,
      // so l = 250 and r = 750.
      l += ((r - l) - aspect * (b - t)) / 2.0;
      r = l + aspect * (b - t);
    } else {
      t += ((b - t) - (r - l) / aspect) / 2.0;
      b = t + (r - l) / aspect;
    }
  }
  return {truncated(l), truncated(t), truncated(r), truncated(b)};
}

}  // namespace velmora::viewer
