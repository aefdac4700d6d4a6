#include "tools/core/region_stats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace velmora::tools {
namespace {

TBox box(double x1, double y1, double x2, double y2) {
  TBox b;
  b.X1 = x1, b.Y1 = y1, b.X2 = x2, b.Y2 = y2;
  return b;
}

struct Frame {
  std::vector<std::uint8_t> bytes;
  TGlbParam p;
};

// A gray 8-bit frame whose pixel (c, r) is c + 10 r.
Frame gray8(int columns, int rows) {
  Frame f;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) f.bytes.push_back(static_cast<std::uint8_t>(c + 10 * r));
  f.p.Columns = columns;
  f.p.Rows = rows;
  f.p.BitsAllocated = 8;
  f.p.SamplesPerPixel = 1;
  return f;
}

Frame signed16(int columns, int rows, std::int16_t value, double intercept) {
  Frame f;
  for (int i = 0; i < columns * rows; ++i) {
    f.bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    f.bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
  }
  f.p.Columns = columns;
  f.p.Rows = rows;
  f.p.BitsAllocated = 16;
  f.p.PixelRepresentation = 1;
  f.p.RescaleIntercept = intercept;
  return f;
}

TGlbParam& bind(Frame& f) {
  f.p.Pixels = f.bytes.data();
  f.p.PixelBytes = f.bytes.size();
  return f.p;
}

struct Case {
  const char* name;
  TBox b;
  const char* area;
  const char* mean;
  const char* dev;
};

TEST(RegionStats, RectangleOnGray8) {
  Frame f = gray8(20, 20);
  const Case cases[] = {
      // Columns and rows 10..12: values 110..132, n = 9 while the area is 2 x 2.
      {"3 x 3 pixels, area 4", box(10, 10, 12, 12), "Area: 4.00 sq.pix", "Mean: 121.00 ",
       "Std.Dev.: 8.70 "},
      {"no whole column", box(3.2, 5.0, 3.8, 9.0), "Area: 2.40 sq.pix", "", ""},
      {"one pixel", box(4.5, 4.5, 5.5, 5.5), "Area: 1.00 sq.pix", "", ""},
      {"zero width", box(5, 2, 5, 6), "Area: 0.00 sq.pix", "Mean: 45.00 ", "Std.Dev.: 15.81 "},
      // Corners on the far edge (after a flip): column and row 20 do not exist.
      {"far edge", box(18, 18, 20, 20), "Area: 4.00 sq.pix", "Mean: 203.50 ", "Std.Dev.: 5.80 "},
      {"beyond the far edge", box(19, 19, 25, 25), "Area: 36.00 sq.pix", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StatsTexts t = rectangleStats(c.b, bind(f), {});
    EXPECT_EQ(t.AreaText, c.area);
    EXPECT_EQ(t.MeanText, c.mean);
    EXPECT_EQ(t.StdDevText, c.dev);
  }
}

TEST(RegionStats, CalibratedAreaAndRescaledHu) {
  Frame f = signed16(8, 8, 1024, -1024);
  const StatsTexts r = rectangleStats(box(1, 1, 5, 3), bind(f), {true, 0.5, 0.25});
  EXPECT_EQ(r.AreaText, "Area: 1.00 sq.mm");
  EXPECT_EQ(r.MeanText, "Mean: 0.00 HU");
  EXPECT_EQ(r.StdDevText, "Std.Dev.: 0.00 HU");
  const StatsTexts e = ellipseStats(box(0, 0, 4, 4), bind(f), {});
  EXPECT_EQ(e.AreaText, "Area: 12.57 sq.pix");
  EXPECT_EQ(e.MeanText, "Mean: 0.00 HU");
  EXPECT_EQ(e.StdDevText, "Std.Dev.:0.00 HU");  // the ellipse's format has no blank
  // "HU" follows the intercept alone, even on 8-bit values that are not rescaled.
  Frame g = gray8(4, 4);
  bind(g).RescaleIntercept = 5;
  EXPECT_EQ(rectangleStats(box(0, 0, 1, 1), g.p, {}).MeanText, "Mean: 5.50 HU");
}

TEST(RegionStats, RgbSumsTheTruncatedGreyButDeviatesFromTheExactOne) {
  Frame f;
  f.bytes = {10, 20, 30, 10, 20, 30};  // grey 18.1 each, counted as 18
  f.p.Columns = 2;
  f.p.Rows = 1;
  f.p.BitsAllocated = 8;
  f.p.SamplesPerPixel = 3;
  const StatsTexts t = rectangleStats(box(0, 0, 1, 0), bind(f), {});
  EXPECT_EQ(t.MeanText, "Mean: 18.00 ");
  EXPECT_EQ(t.StdDevText, "Std.Dev.: 0.14 ");  // sqrt(2 x 0.1^2 / 1)
  // The same colours after Invert (every sample taken from 255) measure as before.
  f.bytes = {245, 235, 225, 245, 235, 225};
  bind(f).Inversion = {true, false, 255};
  const StatsTexts inverted = rectangleStats(box(0, 0, 1, 0), f.p, {});
  EXPECT_EQ(inverted.MeanText, t.MeanText);
  EXPECT_EQ(inverted.StdDevText, t.StdDevText);
}

TEST(RegionStats, EllipseInsideIsStrict) {
  Frame f = gray8(10, 10);
  // a = b = 2 around (2, 2): column 2 rows 1..3, columns 1 and 3 row 2: five pixels.
  const StatsTexts t = ellipseStats(box(0, 0, 4, 4), bind(f), {});
  EXPECT_EQ(t.AreaText, "Area: 12.57 sq.pix");
  EXPECT_EQ(t.MeanText, "Mean: 22.00 ");  // (12 + 22 + 32 + 21 + 23) / 5
  EXPECT_EQ(t.StdDevText, "Std.Dev.:7.11 ");
  // No width: three empty lines; no height on a whole row: nothing inside.
  EXPECT_EQ(ellipseStats(box(3, 1, 3, 6), f.p, {}).AreaText, "");
  const StatsTexts flat = ellipseStats(box(1, 4, 7, 4), f.p, {});
  EXPECT_EQ(flat.AreaText, "Area: 0.00 sq.pix");
  EXPECT_EQ(flat.MeanText, "Mean: 0.00 ");
  EXPECT_EQ(flat.StdDevText, "Std.Dev.:0.00 ");
  EXPECT_EQ(ellipseStats(box(1, 4.2, 7, 4.2), f.p, {}).MeanText, "");
  EXPECT_EQ(ellipseStats(box(4.5, 4.5, 5.5, 5.5), f.p, {}).MeanText, "");
  // Flat ellipse on a 16-bit image: the mean is the intercept.
  Frame s = signed16(10, 10, 5, -1024);
  EXPECT_EQ(ellipseStats(box(1, 4, 7, 4), bind(s), {}).MeanText, "Mean: -1024.00 HU");
  // On the far edge: the ranges stay inside the frame.
  EXPECT_EQ(ellipseStats(box(6, 6, 10, 10), f.p, {}).MeanText, "Mean: 88.00 ");
}

TEST(RegionStats, WithoutPixelsOnlyTheArea) {
  Frame f = gray8(4, 4);
  TGlbParam p = bind(f);
  p.PixelBytes = 8;  // shorter than the frame
  EXPECT_EQ(rectangleStats(box(0, 0, 3, 3), p, {}).MeanText, "");
  p.Pixels = nullptr;
  EXPECT_EQ(ellipseStats(box(0, 0, 3, 3), p, {}).MeanText, "");
  EXPECT_EQ(ellipseStats(box(0, 0, 3, 3), p, {}).AreaText, "Area: 7.07 sq.pix");
  // Layouts without values: 8-bit with two samples counts zeros, 12 bits allocated gives 0.
  Frame two = gray8(4, 4);
  bind(two).SamplesPerPixel = 2;
  EXPECT_EQ(rectangleStats(box(0, 0, 3, 3), two.p, {}).MeanText, "Mean: 0.00 ");
}

}  // namespace
}  // namespace velmora::tools
