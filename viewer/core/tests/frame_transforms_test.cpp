// The raw-frame transforms: the worked examples, refused layouts, inversion and its window.

#include "viewer/core/frame_transforms.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace velmora::viewer::testing {
namespace {

using Frame = std::vector<std::uint8_t>;
using Routine = std::function<bool(std::span<std::uint8_t>, int, int, int, int, int, bool)>;

TEST(FrameTransforms, WorkedExamples) {
  // 3 x 2: rows (1 2 3) and (4 5 6).
  const Frame source{1, 2, 3, 4, 5, 6};
  struct Case {
    const char* name;
    Routine routine;
    Frame expected;
  } const cases[] = {
      {"CW90", RotateFramesCW90, {4, 1, 5, 2, 6, 3}},
      {"CCW90", RotateFramesCCW90, {3, 6, 2, 5, 1, 4}},
      {"180", RotateFrames180, {6, 5, 4, 3, 2, 1}},
      {"FlipH", FlipFramesH, {3, 2, 1, 6, 5, 4}},
      {"FlipV", FlipFramesV, {4, 5, 6, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame f = source;
    ASSERT_TRUE(c.routine(f, 8, 1, 2, 3, 1, false));
    EXPECT_EQ(f, c.expected);
  }
  // A 3-row 180 turn reverses the middle row.
  Frame odd{1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(RotateFrames180(odd, 8, 1, 3, 2, 1, false));
  EXPECT_EQ(odd, (Frame{6, 5, 4, 3, 2, 1}));
}

TEST(FrameTransforms, RefusedLayoutsLeaveTheBufferAlone) {
  struct Case {
    const char* name;
    int bits, samples, rows, columns;
    std::size_t size;
  } const cases[] = {
      {"no rows", 8, 1, 0, 3, 6},     {"no columns", 8, 1, 2, 0, 6},
      {"16-bit RGB", 16, 3, 1, 1, 6}, {"two samples", 8, 2, 1, 3, 6},
      {"12 bits", 12, 1, 2, 3, 6},    {"short buffer", 8, 1, 2, 4, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame f(c.size, 7);
    double center = 10;
    EXPECT_FALSE(RotateFramesCW90(f, c.bits, c.samples, c.rows, c.columns, 1, false));
    EXPECT_FALSE(FlipFramesH(f, c.bits, c.samples, c.rows, c.columns, 1, false));
    EXPECT_FALSE(InvertFrames(f, c.bits, c.samples, c.rows, c.columns, 1, 8, 0, center));
    EXPECT_EQ(f, Frame(c.size, 7));
    EXPECT_EQ(center, 10);
  }
}

TEST(FrameTransforms, InvertValuesAndWindow) {
  struct Case {
    const char* name;
    int bits, stored, representation;
    Frame in, out;
    double center, movedCenter;
  } const cases[] = {
      {"8-bit", 8, 8, 0, {0, 200}, {255, 55}, 127, 127},
      {"unsigned 12 of 16", 16, 12, 0, {0, 0, 0xE8, 0x03}, {0xFF, 0x0F, 0x17, 0x0C}, 1000, 3095},
      {"signed", 16, 16, 1, {0x18, 0xFC, 0, 0}, {0xE8, 0x03, 0, 0}, -1000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame f = c.in;
    double center = c.center;
    ASSERT_TRUE(InvertFrames(f, c.bits, 1, 1, static_cast<int>(c.in.size() * 8 / c.bits), 1,
                             c.stored, c.representation, center));
    EXPECT_EQ(f, c.out);
    EXPECT_EQ(center, c.movedCenter);
  }
}

TEST(FrameTransforms, FourQuarterTurnsAreTheIdentity) {
  Frame f(5 * 3 * 3);
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(i * 7);
  const Frame before = f;
  int rows = 3, columns = 5;
  for (int k = 0; k < 4; ++k) {
    ASSERT_TRUE(RotateFramesCW90(f, 8, 3, rows, columns, 1, false));
    std::swap(rows, columns);
  }
  EXPECT_EQ(f, before);
  ASSERT_TRUE(RotateFramesCW90(f, 8, 3, 3, 5, 1, true));  // planar: each plane alike
  ASSERT_TRUE(RotateFramesCCW90(f, 8, 3, 5, 3, 1, true));
  EXPECT_EQ(f, before);
}

}  // namespace
}  // namespace velmora::viewer::testing
