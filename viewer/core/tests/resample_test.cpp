#include "viewer/core/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmora::viewer {
namespace {

// Source of w x h 8-bit pixels, value 16 x row + column, in a buffer of exactly that size so
// that ASan reports any read past the frame.
std::vector<std::uint8_t> ramp8(int w, int h) {
  std::vector<std::uint8_t> v(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) v[y * w + x] = static_cast<std::uint8_t>(16 * y + x);
  return v;
}

ResampleArgs args8(const std::vector<std::uint8_t>& src, int w, int h,
                   std::vector<std::uint8_t>& dst, int dw, int dh) {
  ResampleArgs a;
  a.source = src;
  a.sourceWidth = w;
  a.sourceRows = h;
  a.destination = dst;
  a.destinationWidth = dw;
  a.destinationHeight = dh;
  a.columns = dw;
  a.rows = dh;
  return a;
}

struct ResampleCase {
  const char* name;
  double zoom, originX, originY;
  int columns, rows;
  std::vector<int> expected;  // destination rows, -1 = not written (0xEE)
};

class Resample8Table : public ::testing::TestWithParam<ResampleCase> {};

TEST_P(Resample8Table, Pixels) {
  const ResampleCase& c = GetParam();
  const auto src = ramp8(4, 4);
  std::vector<std::uint8_t> dst(static_cast<std::size_t>(c.columns) * c.rows, 0xEE);
  ResampleArgs a = args8(src, 4, 4, dst, c.columns, c.rows);
  a.originX = c.originX;
  a.originY = c.originY;
  a.zoomX = a.zoomY = c.zoom;
  ASSERT_TRUE(ResampleNearest8(a));
  ASSERT_EQ(dst.size(), c.expected.size());
  for (std::size_t i = 0; i < dst.size(); ++i) {
    const int want = c.expected[i] < 0 ? 0xEE : c.expected[i];
    EXPECT_EQ(dst[i], want) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Resample8Table,
    ::testing::Values(
        ResampleCase{"Identity", 1.0, 0, 0, 2, 2, {0, 1, 16, 17}},
        ResampleCase{"Half", 0.5, 0, 0, 2, 2, {0, 2, 32, 34}},
        ResampleCase{"Double", 2.0, 0, 0, 3, 2, {0, 0, 1, 0, 0, 1}},
        ResampleCase{"OriginFraction", 2.0, 0.5, 1.5, 2, 2, {16, 17, 32, 33}},
        // Asking for more than the source holds: cut, the rest stays untouched.
        ResampleCase{"CutAtRightEdge", 1.0, 2, 0, 4, 1, {2, 3, -1, -1}},
        // Exactly at the edge: last index (3 x 65536 + ...) / 65536 = 4 would read past the frame.
        ResampleCase{"EqualityCase", 1.0, 1, 3, 3, 2, {49, 50, 51, -1, -1, -1}},
        // Fractional origin and step: origin 1.75 + (2 x 1.25 truncated) = 3.75 looks inside,
        // yet row (1.75 + 2.5) = 4 is past the frame.
        ResampleCase{"FractionalOriginAtEdge", 0.8, 0, 1.75, 2, 3, {16, 17, 48, 49, -1, -1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Resample, RejectsBadArguments) {
  const auto src = ramp8(4, 4);
  std::vector<std::uint8_t> dst(16, 0xEE);
  const ResampleArgs good = args8(src, 4, 4, dst, 4, 4);
  struct Case {
    const char* name;
    void (*change)(ResampleArgs&);
  };
  const Case cases[] = {
      {"tiny zoom", [](ResampleArgs& a) { a.zoomX = 0.00001; }},
      {"nan zoom", [](ResampleArgs& a) { a.zoomY = std::nan(""); }},
      {"negative origin", [](ResampleArgs& a) { a.originX = -1.0; }},
      {"origin past source", [](ResampleArgs& a) { a.originY = 4.0; }},
      {"nan origin", [](ResampleArgs& a) { a.originX = std::nan(""); }},
      {"short source", [](ResampleArgs& a) { a.source = a.source.first(15); }},
      {"short destination", [](ResampleArgs& a) { a.destination = a.destination.first(15); }},
      {"padded source too short",
       [](ResampleArgs& a) {
         a.sourceWidth = 3;
         a.sourcePadded = true;
         a.source = a.source.first(11);
       }},
      {"negative destination", [](ResampleArgs& a) { a.destinationLeft = -1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResampleArgs a = good;
    c.change(a);
    EXPECT_FALSE(ResampleNearest8(a));
    EXPECT_EQ(dst, std::vector<std::uint8_t>(16, 0xEE));
  }
  // A hair above row 0 (a view pushed to the bottom edge) truncates to row 0.
  ResampleArgs nudged = good;
  nudged.originY = -0.00000001;
  EXPECT_TRUE(ResampleNearest8(nudged));
  EXPECT_EQ(dst[0], 0);
}

TEST(Resample, DestinationRegionIsClipped) {
  const auto src = ramp8(4, 4);
  std::vector<std::uint8_t> dst(9, 0xEE);
  ResampleArgs a = args8(src, 4, 4, dst, 3, 3);
  a.destinationLeft = 2;
  a.destinationTop = 1;
  a.columns = 3;
  a.rows = 3;
  ASSERT_TRUE(ResampleNearest8(a));
  EXPECT_EQ(dst, (std::vector<std::uint8_t>{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0, 0xEE, 0xEE, 16}));
}

TEST(Resample, Sixteen) {
  // 3x2 words, zoom 0.5 from origin (1, 0): source (1, 0) and nothing more fits.
  std::vector<std::uint8_t> src{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
  std::vector<std::uint8_t> dst(8, 0xEE);
  ResampleArgs a;
  a.source = src;
  a.sourceWidth = 3;
  a.sourceRows = 2;
  a.sourcePadded = true;  // ignored for 16-bit
  a.destination = dst;
  a.destinationWidth = 2;
  a.destinationHeight = 2;
  a.originX = 1;
  a.columns = 2;
  a.rows = 2;
  a.zoomX = a.zoomY = 0.5;
  ASSERT_TRUE(ResampleNearest16(a));
  EXPECT_EQ(dst, (std::vector<std::uint8_t>{1, 1, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST(Resample, TwentyFourPaddedRowsWriteNothingPastTheRow) {
  // 2x2 RGB source, padded rows of 8 bytes; enlarge x2 into a 4x4 padded destination (12 bytes
  // a row, no pad) at (0, 0), and into a 3-wide destination with 3 bytes of padding.
  std::vector<std::uint8_t> src{1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  std::vector<std::uint8_t> dst(24, 0xEE);  // 3 pixels = 9 bytes + 3 pad, 2 rows
  ResampleArgs a;
  a.source = src;
  a.sourceWidth = 2;
  a.sourceRows = 2;
  a.sourcePadded = true;
  a.destination = dst;
  a.destinationWidth = 3;
  a.destinationHeight = 2;
  a.destinationPadded = true;
  a.columns = 3;
  a.rows = 2;
  a.zoomX = a.zoomY = 2.0;
  ASSERT_TRUE(ResampleNearest24(a));
  EXPECT_EQ(dst, (std::vector<std::uint8_t>{1, 2, 3, 1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 0xEE,
                                            1, 2, 3, 1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 0xEE}));
}

TEST(Resample, SweepNeverReadsPastTheFrame) {
  // Many zooms and origins over an exactly-sized source; ASan catches any stray read.
  const auto src = ramp8(7, 5);
  for (double zoom : {0.3, 0.5, 0.99, 1.0, 1.01, 1.5, 3.0, 7.3}) {
    for (double ox : {0.0, 0.25, 0.999, 3.5, 6.9}) {
      for (double oy : {0.0, 0.5, 4.99}) {
        std::vector<std::uint8_t> dst(40 * 40);
        ResampleArgs a = args8(src, 7, 5, dst, 40, 40);
        a.originX = ox;
        a.originY = oy;
        a.zoomX = a.zoomY = zoom;
        ASSERT_TRUE(ResampleNearest8(a)) << zoom << " " << ox << " " << oy;
      }
    }
  }
}

}  // namespace
}  // namespace velmora::viewer
