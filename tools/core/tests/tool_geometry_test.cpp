/*
 * Table-driven checks of the shared geometry. Each row feeds paint-box mouse coordinates and image
 * coordinates through a ViewMapping, then compares the returned hit code, inside flag, clipped
 * point or clamped axes, with SCOPED_TRACE naming the failing row. Rows cover both drawing
 * directions, zoom, view offsets and ends at negative screen coordinates.
 */
#include "tools/core/tool_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::tools {
namespace {

// Image and paint-box pixels coincide, so expected values read directly as screen pixels.
const ViewMapping kUnit{0.0, 0.0, 0, 0, 1.0};

struct SegmentCase {
  const char* name;
  double x1, y1, x2, y2;
  ViewMapping m;
  int X, Y;
  int expected;
};

TEST(ToolGeometry, HitTestSegment) {
  const ViewMapping shifted{20.0, 20.0, 0, 0, 1.0};  // the shape starts left of the paint box
  const ViewMapping zoom2{0.0, 0.0, 10, 10, 2.0};
  // The band reaches 3 pixels either side of the segment: for the horizontal segment at y 10, Y 13
  // hits and Y 14 misses. With zoom2 the end (10, 10) maps to (30, 30), so (33, 30) lies on the
  // first end.
  const SegmentCase cases[] = {
      {"first end", 10, 10, 50, 10, kUnit, 13, 13, 1},
      {"second end", 10, 10, 50, 10, kUnit, 47, 7, 2},
      {"horizontal band", 10, 10, 50, 10, kUnit, 30, 13, 3},
      {"below horizontal band", 10, 10, 50, 10, kUnit, 30, 14, 0},
      {"horizontal drawn backwards", 50, 10, 10, 10, kUnit, 30, 7, 3},
      {"vertical band", 10, 10, 10, 50, kUnit, 13, 30, 3},
      {"right of vertical band", 10, 10, 10, 50, kUnit, 14, 30, 0},
      {"beyond vertical end", 10, 10, 10, 50, kUnit, 10, 54, 0},
      {"vertical drawn upwards", 10, 50, 10, 10, kUnit, 8, 30, 3},
      {"slanted on the line", 10, 10, 50, 50, kUnit, 30, 30, 3},
      {"slanted inside the band", 10, 10, 50, 50, kUnit, 33, 27, 3},
      {"slanted outside the band", 10, 10, 50, 50, kUnit, 34, 26, 0},
      {"slanted below the band", 10, 10, 50, 50, kUnit, 26, 34, 0},
      {"rising slanted", 10, 50, 50, 10, kUnit, 30, 30, 3},
      {"rising slanted off", 10, 50, 50, 10, kUnit, 36, 36, 0},
      {"rising slanted drawn right to left", 50, 10, 10, 50, kUnit, 31, 29, 3},
      {"beyond the slanted end", 10, 10, 50, 50, kUnit, 60, 60, 0},
      {"zoomed end in paint-box pixels", 10, 10, 20, 10, zoom2, 33, 30, 1},
      {"zoomed band", 10, 10, 20, 10, zoom2, 40, 33, 3},
      // Ends left of and above the paint box: negative screen coordinates.
      {"negative end", 10, 10, 60, 40, shifted, -10, -10, 1},
      {"negative slanted band", 10, 10, 60, 40, shifted, 10, 2, 3},
      {"negative slanted off", 10, 10, 60, 40, shifted, 10, 12, 0},
  };
  for (const SegmentCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HitTestSegment(c.X, c.Y, c.x1, c.y1, c.x2, c.y2, c.m), c.expected);
  }
}

TEST(ToolGeometry, HitTestSegmentBandReachesAbout3Root2AtFortyFiveDegrees) {
  // Perpendicular offsets along the normal of a 45-degree segment.
  int widest = 0;
  // widest keeps the last offset that still hits.
  for (int d = 0; d <= 8; ++d)
    if (HitTestSegment(30 + d, 30 - d, 10, 10, 50, 50, kUnit) == 3) widest = d;
  EXPECT_EQ(widest, 3);  // 3 x sqrt(2) = 4.24 pixels, the next step (4, 4) is 5.66 away
}

TEST(ToolGeometry, PointInImageRect) {
  struct Case {
    int X, Y;
    bool inside;
  } cases[] = {{9, 9, true}, {21, 21, true}, {15, 15, true}, {8, 15, false}, {15, 22, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.X << "," << c.Y);
    EXPECT_EQ(PointInImageRect(c.X, c.Y, 10, 10, 20, 20, kUnit), c.inside);
  }
}

struct ClipCase {
  const char* name;
  ViewMapping m;
  ViewRect r;
  double fixedX, fixedY;
  int X, Y;
  double freeX, freeY;
};

TEST(ToolGeometry, ClipSegmentToImage) {
  const ViewRect r{0, 0, 100, 100};
  const ViewMapping zoom2{10.0, 10.0, 20, 20, 2.0};
  const ViewRect r2{20, 20, 100, 100};
  // With r at 0 of size 100 the clip lines are 1 and 98. For "top", the line from (50, 50) to (25,
  // -50) meets y = 1 at x = 50 + (1 - 50) x -25 / -100 = 37.75. In the zoomed view the right clip
  // line is 118, which maps back to image x 10 + (118 - 20) / 2 = 59.
  const ClipCase cases[] = {
      {"inside is kept", kUnit, r, 50, 50, 70, 80, 70, 80},
      {"right", kUnit, r, 50, 50, 150, 50, 98, 50},
      {"right, top clip line crossed on it", kUnit, r, 50, 50, 150, -50, 98, 2},
      {"right above the top", kUnit, r, 50, 50, 110, -100, 69.6, 1},
      {"right below the bottom", kUnit, r, 50, 50, 110, 200, 69.2, 98},
      {"left", kUnit, r, 50, 50, -50, 50, 1, 50},
      {"bottom", kUnit, r, 50, 50, 50, 150, 50, 98},
      {"top", kUnit, r, 50, 50, 25, -50, 37.75, 1},
      {"zoomed view", zoom2, r2, 20, 20, 200, 40, 59, 20},
      // The fixed point outside the view on the mouse's own column or row: no crossing, each
      // axis clamped alone.
      {"parallel to a vertical clip line", kUnit, r, 150, 50, 150, 60, 98, 60},
      {"parallel to a horizontal clip line", kUnit, r, 50, -20, 60, -20, 60, 1},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from the unclipped image point of the mouse, which is what the function
    // expects on entry.
    const PointF p = screenToImage(c.m, c.X, c.Y);
    double x = p.x, y = p.y;
    ClipSegmentToImage(c.X, c.Y, c.m, c.r, c.fixedX, c.fixedY, x, y);
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
    EXPECT_NEAR(x, c.freeX, 1e-9);
    EXPECT_NEAR(y, c.freeY, 1e-9);
  }
}

TEST(ToolGeometry, ClampPointToImageWritesOnlyTheAxesOutOfRange) {
  // The view spans X 10..109 and Y 20..69. The right limit is therefore 5 + 99 / 2 and the bottom
  // limit 7 + 49 / 2.
  const ViewMapping m{5.0, 7.0, 10, 20, 2.0};
  const ViewRect r{10, 20, 100, 50};
  struct Case {
    int X, Y;
    double outX, outY;
  } cases[] = {{-5, 40, 5.0, -1.0},          // left: OriginX only
               {200, 40, 5.0 + 49.5, -1.0},  // right: OriginX + (ViewWidth - 1) / Zoom
               {50, 0, -1.0, 7.0},           // above
               {50, 70, -1.0, 7.0 + 24.5},   // below
               {0, 0, 5.0, 7.0},
               {50, 40, -1.0, -1.0}};  // inside: nothing written
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.X << "," << c.Y);
    // -1 marks an axis the function left untouched.
    double x = -1.0, y = -1.0;
    ClampPointToImage(c.X, c.Y, m, r, x, y);
    EXPECT_EQ(x, c.outX);
    EXPECT_EQ(y, c.outY);
  }
}

TEST(ToolGeometry, StartAreaMarginsAndTruncation) {
  const ViewRect r{10, 10, 100, 100};
  // The start area is 12..107 on each axis, while InViewRect accepts 10..109.
  EXPECT_FALSE(InStartArea(11, 50, r));  // one pixel inside the left edge
  EXPECT_TRUE(InStartArea(12, 50, r));
  EXPECT_TRUE(InStartArea(107, 107, r));
  EXPECT_FALSE(InStartArea(108, 50, r));
  EXPECT_TRUE(InViewRect(10, 10, r));
  EXPECT_FALSE(InViewRect(9, 10, r));
  // Drawing truncates toward zero, not down.
  const ViewMapping m{0.0, 0.0, 0, 0, 1.0};
  EXPECT_EQ(screenPixelOf(m, -1.5, 2.7), (Point{-1, 2}));
  // NaN gives 0 rather than an undefined conversion.
  EXPECT_EQ(truncToInt(std::nan("")), 0);
}

}  // namespace
}  // namespace velmora::tools
