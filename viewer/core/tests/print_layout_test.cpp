/*
 * Checks that fitPrintRect places a picture of w x h pixels inside a fractional area of a printer
 * page, keeping the picture's aspect and centring it along the spare direction.
 */
#include "viewer/core/print_layout.h"

#include <gtest/gtest.h>

namespace velmora::viewer {
namespace {

TEST(FitPrintRect, KeepsTheAspectAndCentres) {
  struct Case {
    const char* name;
    // The area's edges as fractions of the page width (l, r) and height (t, b). w and h are the
    // picture's size in pixels.
    double l, t, r, b;
    int w, h;
    PrintRect expected;
  };
  // A portrait page of 1000 x 1414 printer pixels.
  const Case cases[] = {
      {"square into the upper half: height kept, centred across",
       0,
       0,
       1,
       0.5,
       512,
       512,
       {146, 0, 853, 707}},
      {"wide picture on the whole page: width kept, centred down",
       0,
       0,
       1,
       1,
       512,
       256,
       {0, 457, 1000, 957}},
      {"left half of the width", 0, 0, 0.5, 1, 100, 100, {0, 457, 500, 957}},
      {"right half of the width", 0.5, 0, 1, 1, 100, 100, {500, 457, 1000, 957}},
      {"the area's own aspect", 0.1, 0.1, 0.6, 0.6, 500, 707, {100, 141, 600, 848}},
      {"an area of no height", 0, 0.5, 1, 0.5, 10, 10, {500, 707, 500, 707}},
  };
  for (const Case& c : cases) {
    // Worked case: the upper half is 1000 x 707, so the square becomes 707 x 707 with its left
    // edge at (1000 - 707) / 2 = 146.5, kept as 146.
    EXPECT_EQ(fitPrintRect(1000, 1414, c.l, c.t, c.r, c.b, c.w, c.h), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace velmora::viewer
