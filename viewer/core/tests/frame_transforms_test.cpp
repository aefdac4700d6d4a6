// The raw-frame transforms: the worked examples, refused layouts, inversion and its window.

#include "viewer/core/frame_transforms.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace velmora::viewer::testing {
namespace {

using Frame = std::vector<std::uint8_t>;
using Routine = std::function<bool(std::span<std::uint8_t>, int, int, int, int, int, bool)>;

// Each routine takes the buffer, bits allocated, samples per pixel, rows, columns, frame count and
// a planar flag. Here that is 8-bit single samples, 2 rows by 3 columns, one frame.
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
  // Worked CW90: the result is 2 wide and 3 tall. Its rows read the source columns bottom up: (4
  // 1), (5 2), (6 3).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame f = source;
    ASSERT_TRUE(c.routine(f, 8, 1, 2, 3, 1, false));
    EXPECT_EQ(f, c.expected);
  }
  // A 3-row 180 turn reverses the middle row.
  Frame odd{1, 2, 3, 4, 5, 6};
  // Rows 3, columns 2: (1 2)(3 4)(5 6) becomes (6 5)(4 3)(2 1).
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
  // Each case breaks one requirement: zero rows or columns, 16-bit samples with 3 per pixel, 2
  // samples per pixel, 12 bits allocated, or 2 x 4 = 8 bytes needed from 6. Every routine must
  // return false and leave all the bytes at 7 and the centre at 10.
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
      // -32768 has no opposite: it becomes the largest value, not itself.
      {"signed, most negative",
       16,
       16,
       1,
       {0x00, 0x80, 0xFF, 0x7F},
       {0xFF, 0x7F, 0x01, 0x80},
       0,
       0},
  };
  // The column count is size * 8 / bits, so each case is one row. Unsigned 12 of 16 maps v to 4095
  // - v: 0 becomes 0x0FFF, and 1000 (0x03E8) becomes 3095 (0x0C17); the centre moves from 1000 to
  // 3095 alike. Signed 16 negates: -1000 becomes 1000, and 32767 becomes -32767 (0x8001).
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

// Signed stored values are negated within their stored bits, the most negative going to the
// largest. In 12 bits 0x0800 (-2048) becomes 0x07FF (2047) and -1 becomes 1; in signed 6 of 8,
// 0x20 (-32) becomes 0x1F (31). Unsigned 12 bits take 0 to 4095.
TEST(FrameTransforms, InvertedStoredValuesKeepTheirOrder) {
  struct Case {
    const char* name;
    int bits, stored, highBit, representation;
    std::uint16_t in, out;
  } const cases[] = {
      {"signed 12 of 16, most negative", 16, 12, 11, 1, 0x0800, 0x07FF},
      {"signed 12 of 16", 16, 12, 11, 1, 0x0FFF, 0x0001},
      {"signed byte, most negative", 8, 8, 7, 1, 0x80, 0x7F},
      {"signed 6 of 8, most negative", 8, 6, 5, 1, 0x20, 0x1F},
      {"unsigned 12 of 16", 16, 12, 11, 0, 0x0000, 0x0FFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 16-bit sample is stored low byte first.
    Frame f = c.bits == 8
                  ? Frame{static_cast<std::uint8_t>(c.in)}
                  : Frame{static_cast<std::uint8_t>(c.in), static_cast<std::uint8_t>(c.in >> 8)};
    // InvertStoredValues takes bits, high bit and representation from a FrameView rather than
    // separate arguments.
    FrameView layout;
    layout.bytes = f;
    layout.columns = 1;
    layout.rows = 1;
    layout.bitsAllocated = c.bits;
    layout.bitsStored = c.stored;
    layout.highBit = c.highBit;
    layout.pixelRepresentation = c.representation;
    ASSERT_TRUE(InvertStoredValues(f, layout));
    const int out = c.bits == 8 ? f[0] : f[0] | (f[1] << 8);
    EXPECT_EQ(out, c.out);
  }
}

// 3 rows of 5 RGB pixels, 45 bytes. Four CW turns, with rows and columns swapped after each, must
// restore every byte.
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
  // As planar data, the same 45 bytes are three 15-byte planes. A CW turn of 3 x 5 and then a CCW
  // turn of the resulting 5 x 3 must restore them too.
  ASSERT_TRUE(RotateFramesCW90(f, 8, 3, 3, 5, 1, true));  // planar: each plane alike
  ASSERT_TRUE(RotateFramesCCW90(f, 8, 3, 5, 3, 1, true));
  EXPECT_EQ(f, before);
}

// Square frames take a tiled path of their own; sizes around the tile edges, every layout, two
// frames each, against the pixel mapping of each routine.
TEST(FrameTransforms, TiledSizesMatchThePixelMapping) {
  struct Layout {
    int bits, samples;
    bool planar;
  } const layouts[] = {{8, 1, false}, {16, 1, false}, {8, 3, false}, {8, 3, true}};
  // (x, y, W, H) to the new (x, y) in a frame of the new width.
  using Map = std::function<std::pair<int, int>(int, int, int, int)>;
  // map gives where pixel (x, y) of a W x H frame lands. turns marks the quarter turns, whose
  // result is H wide.
  struct Op {
    const char* name;
    Routine routine;
    Map map;
    bool turns;
  } const ops[] = {
      {"CW90", RotateFramesCW90,
       [](int x, int y, int, int h) {
         // Example: in a 5 x 3 frame, pixel (0, 0) lands at (2, 0), the top right of the 3-wide
         // result.
         return std::pair{h - 1 - y, x};
       },
       true},
      {"CCW90", RotateFramesCCW90,
       [](int x, int y, int w, int) {
         return std::pair{y, w - 1 - x};
       },
       true},
      {"180", RotateFrames180,
       [](int x, int y, int w, int h) {
         return std::pair{w - 1 - x, h - 1 - y};
       },
       false},
      {"FlipH", FlipFramesH,
       [](int x, int y, int w, int) {
         return std::pair{w - 1 - x, y};
       },
       false},
  };
  // Square sizes on and beside multiples of 64, tiny frames, and non-square shapes on both sides
  // of the square ones.
  const std::pair<int, int> sizes[] = {{1, 1},     {7, 7},     {64, 64},  {128, 128}, {130, 130},
                                       {192, 192}, {200, 200}, {67, 130}, {130, 67},  {16, 3},
                                       {17, 2},    {31, 5},    {33, 4},   {256, 256}, {384, 384}};
  for (const Layout& l : layouts) {
    for (const Op& op : ops) {
      for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(::testing::Message() << op.name << ' ' << l.bits << '/' << l.samples << '/'
                                          << l.planar << ' ' << w << 'x' << h);
        const int sampleBytes = l.bits / 8;
        const int pixelBytes = l.planar ? sampleBytes : sampleBytes * l.samples;
        const int planes = l.planar ? l.samples : 1;
        const std::size_t planeBytes = static_cast<std::size_t>(w) * h * pixelBytes;
        Frame f(planeBytes * planes * 2);
        for (std::size_t i = 0; i < f.size(); ++i)
          f[i] = static_cast<std::uint8_t>(i * 131 + i / 251);
        Frame expected(f.size());
        const int nw = op.turns ? h : w;
        // Each plane of each of the two frames is mapped on its own, planeBytes apart; planar RGB
        // thus maps like three single-sample frames.
        for (std::size_t plane = 0; plane < static_cast<std::size_t>(planes) * 2; ++plane)
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
              const auto [nx, ny] = op.map(x, y, w, h);
              for (int k = 0; k < pixelBytes; ++k)
                expected[plane * planeBytes +
                         (static_cast<std::size_t>(ny) * nw + nx) * pixelBytes + k] =
                    f[plane * planeBytes + (static_cast<std::size_t>(y) * w + x) * pixelBytes + k];
            }
        // The routine receives rows = h, columns = w and two frames.
        ASSERT_TRUE(op.routine(f, l.bits, l.samples, h, w, 2, l.planar));
        EXPECT_EQ(f, expected);
      }
    }
  }
}

}  // namespace
}  // namespace velmora::viewer::testing
