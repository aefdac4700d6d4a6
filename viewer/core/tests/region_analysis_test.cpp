#include "viewer/core/region_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "viewer/core/region_filters.h"

namespace velmora::viewer {
namespace {

std::vector<std::uint8_t> samples16(std::initializer_list<int> values) {
  std::vector<std::uint8_t> bytes;
  for (int v : values) {
    const auto raw = static_cast<std::uint16_t>(v);
    bytes.push_back(static_cast<std::uint8_t>(raw & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(raw >> 8));
  }
  return bytes;
}

TGlbParam record(std::vector<std::uint8_t>& bytes, int columns, int rows, int bits, int samples,
                 int representation, std::uint32_t padding = kNoPixelPadding) {
  TGlbParam p;
  p.Pixels = bytes.data();
  p.PixelBytes = bytes.size();
  p.Columns = columns;
  p.Rows = rows;
  p.BitsAllocated = bits;
  p.SamplesPerPixel = samples;
  p.PixelRepresentation = representation;
  p.PixelPaddingValue = static_cast<std::int32_t>(padding);
  return p;
}

TEST(GetHistoGram, FlatByteImage) {
  std::vector<std::uint8_t> bytes(16, 7);
  const TGlbParam p = record(bytes, 4, 4, 8, 1, 0);
  std::vector<std::int32_t> table(256, 99);
  HistogramResult r;
  ASSERT_EQ(getHistoGram(p, {0, 0, 3, 3}, table, 1, 256, r), 0);
  EXPECT_EQ(table[7], 16);
  EXPECT_EQ(std::count(table.begin(), table.end(), 0), 255);
  EXPECT_EQ(r.TotalPixelNum, 16);
  EXPECT_FALSE(r.IsSigned);
}

TEST(GetHistoGram, CellsAndPadding) {
  // 2 x 3 signed image: -2, -1, 0, 0, 1, -1000 (the padding value).
  std::vector<std::uint8_t> bytes = samples16({-2, -1, 0, 0, 1, -1000});
  const TGlbParam padded = record(bytes, 3, 2, 16, 1, 1, static_cast<std::uint32_t>(-1000));
  const TGlbParam plain = record(bytes, 3, 2, 16, 1, 1);
  HistogramResult r;
  std::vector<std::int32_t> table(65536);
  ASSERT_EQ(getHistoGram(plain, {0, 0, 2, 1}, table, 1, 65536, r), 0);
  EXPECT_TRUE(r.IsSigned);
  EXPECT_EQ(table[32768], 2);  // value 0
  EXPECT_EQ(table[32766], 1);  // value -2
  EXPECT_EQ(table[32768 - 1000], 1);
  EXPECT_EQ(r.TotalPixelNum, 6);

  // Cells of 4 values from -32768: cell 8191 holds -4..-1, cell 8192 holds 0..3.
  std::vector<std::int32_t> cells(16384);
  ASSERT_EQ(getHistoGram(padded, {0, 0, 2, 1}, cells, 4, 16384, r), 0);
  EXPECT_EQ(cells[8191], 2);
  EXPECT_EQ(cells[8192], 3);
  EXPECT_EQ(cells[(32768 - 1000) / 4], 0);  // padding left out of its cell...
  EXPECT_EQ(r.TotalPixelNum, 5);            // ...and of the total
  // Without padding the value keeps its count; value 1 is counted in cell 0 of an unsigned image.
  std::vector<std::uint8_t> u = {1, 2, 3, 4};
  ASSERT_EQ(getHistoGram(record(u, 2, 2, 8, 1, 0), {0, 0, 1, 1}, cells, 4, 2, r), 0);
  EXPECT_EQ(cells[0], 3);
  EXPECT_EQ(cells[1], 1);
}

TEST(GetHistoGram, Refusals) {
  std::vector<std::uint8_t> bytes(16, 7);
  const TGlbParam p = record(bytes, 4, 4, 8, 1, 0);
  struct Case {
    ImageRect rect;
    int width;
    int cells;
    std::size_t tableSize;
  };
  const Case cases[] = {
      {{5, 0, 3, 3}, 1, 4, 4},   // left beyond the columns
      {{0, 5, 3, 3}, 1, 4, 4},   // top beyond the rows
      {{0, 0, -1, 3}, 1, 4, 4},  // right negative
      {{0, 0, 3, -1}, 1, 4, 4},  // bottom negative
      {{0, 0, 3, 3}, 1, 8, 4},   // table shorter than the cells
      {{0, 0, 3, 3}, 0, 4, 4},   // cell width below 1
  };
  for (const Case& c : cases) {
    std::vector<std::int32_t> table(c.tableSize, 5);
    HistogramResult r;
    EXPECT_EQ(getHistoGram(p, c.rect, table, c.width, c.cells, r), -1) << c.rect.Left << c.width;
    if (c.width >= 1) {
      EXPECT_EQ(table, std::vector<std::int32_t>(c.tableSize, 5));
    }
  }
  TGlbParam none;
  std::vector<std::int32_t> table(4);
  HistogramResult r;
  EXPECT_EQ(getHistoGram(none, {0, 0, 3, 3}, table, 1, 4, r), -1);
}

TEST(AreaMinMax, RectanglesAndStartValues) {
  // 3 x 2 bytes: 10 20 30 / 40 50 60
  std::vector<std::uint8_t> gray = {10, 20, 30, 40, 50, 60};
  const FrameView g{gray, 3, 2, 8, 1, 0, false};
  EXPECT_EQ(areaMinMax(g, {1, 0, 2, 1}, kNoPixelPadding).smallest, 20);
  EXPECT_EQ(areaMinMax(g, {1, 0, 2, 1}, kNoPixelPadding).largest, 60);
  // Entirely outside: clamped to the edge pixel (2, 1).
  EXPECT_EQ(areaMinMax(g, {10, 10, 20, 20}, kNoPixelPadding).smallest, 60);
  // Right left of left: nothing visited, the 8-bit start values.
  const PixelRange inverted = areaMinMax(g, {2, 0, 0, 1}, kNoPixelPadding);
  EXPECT_EQ(inverted.smallest, 255);
  EXPECT_EQ(inverted.largest, 0);
  // RGB by luminance: (255, 0, 0) -> 76, (0, 0, 255) -> 28.
  std::vector<std::uint8_t> rgb = {255, 0, 0, 0, 0, 255};
  const PixelRange lum = areaMinMax({rgb, 2, 1, 8, 3, 0, false}, {0, 0, 1, 0}, kNoPixelPadding);
  EXPECT_EQ(lum.smallest, 28);
  EXPECT_EQ(lum.largest, 76);
  // 16-bit signed with padding skipped.
  std::vector<std::uint8_t> ct = samples16({-2000, -50, 300, -2000});
  const PixelRange r =
      areaMinMax({ct, 2, 2, 16, 1, 1, false}, {0, 0, 1, 1}, static_cast<std::uint32_t>(-2000));
  EXPECT_EQ(r.smallest, -50);
  EXPECT_EQ(r.largest, 300);
}

TEST(SelectBalance, WindowFromTheArea) {
  std::vector<std::uint8_t> u = samples16({100, 200, 300, 1100});
  const FrameView f{u, 2, 2, 16, 1, 0, false};
  // Corners given the other way round are ordered.
  const GrayWindow w = selectBalanceWindow(f, {1, 1, 0, 0}, kNoPixelPadding);
  EXPECT_EQ(w.width, 1000.0);
  EXPECT_EQ(w.center, 600.0);
  const GrayWindow flat = selectBalanceWindow(f, {1, 0, 1, 0}, kNoPixelPadding);
  EXPECT_EQ(flat.width, 0.0);
  EXPECT_EQ(flat.center, 200.0);
}

TEST(Filters, SharpenClampsAndRefusals) {
  // 3 x 3 of 100 with 200 in the middle: (10 x 200 - 400) div 6 = 266, clamped to 255.
  std::vector<std::uint8_t> bytes(9, 100);
  bytes[4] = 200;
  FilterFrame f{bytes, 3, 3, 8, 1, 0, 8};
  ASSERT_EQ(sharpenFrame(f, {0, 0, 2, 2}, 2), 0);
  EXPECT_EQ(bytes[4], 255);
  EXPECT_EQ(bytes[0], 100);

  const std::vector<std::uint8_t> before = bytes;
  EXPECT_EQ(smoothFrame(f, {0, 0, 2, 2}, 3), -1);
  EXPECT_EQ(sharpenFrame(f, {0, 0, 2, 2}, 0), -1);
  EXPECT_EQ(sharpenFrame(f, {0, 0, 2, 2}, 6), -1);
  EXPECT_EQ(medianFrame(f, {0, 0, 2, 2}, 3, 1), -1);
  EXPECT_EQ(medianFrame(f, {0, 0, 2, 2}, 1, 3), -1);
  FilterFrame empty{{}, 3, 3, 8, 1, 0, 8};
  EXPECT_EQ(smoothFrame(empty, {0, 0, 2, 2}, 1), -1);
  EXPECT_EQ(bytes, before);
  // A frame smaller than the kernel: accepted, nothing to filter.
  EXPECT_EQ(smoothFrame(f, {0, 0, 2, 2}, 2), 0);
  EXPECT_EQ(bytes, before);
}

TEST(Filters, SignedSmoothTruncatesTowardZero) {
  // Nine values summing to -10: -10 div 9 is -1, not -2.
  std::vector<std::uint8_t> bytes = samples16({-2, -1, -1, -1, -1, -1, -1, -1, -1});
  FilterFrame f{bytes, 3, 3, 16, 1, 1, 16};
  ASSERT_EQ(smoothFrame(f, {0, 0, 2, 2}, 1), 0);
  EXPECT_EQ(static_cast<std::int16_t>(loadLittle16(bytes.data() + 8)), -1);
}

// Overlay bits around the stored value (one row of a uniform 12-bit image) and a value moved up
// to bit 15: every filter reads the stored value and writes its result back into those bits,
// keeping the bits around them.
TEST(Filters, WorkOnTheStoredValueAndKeepTheBitsAroundIt) {
  struct Case {
    const char* name;
    int storedBits, highBit, representation;
    std::uint16_t plain, overlay;  // the uniform sample, the sample of row 2
    std::function<int(const FilterFrame&)> run;
  } const cases[] = {
      {"smooth, overlay above", 12, 11, 0, 0x0400, 0x8400,
       [](const FilterFrame& f) {
         return smoothFrame(f, {0, 0, 4, 4}, 1);
       }},
      {"sharpen, overlay above", 12, 11, 0, 0x0400, 0x8400,
       [](const FilterFrame& f) {
         return sharpenFrame(f, {0, 0, 4, 4}, 1);
       }},
      {"median, overlay above", 12, 11, 0, 0x0400, 0x8400,
       [](const FilterFrame& f) {
         return medianFrame(f, {0, 0, 4, 4}, kMedianBox, 1);
       }},
      {"smooth, signed overlay", 12, 11, 1, 0x0FF0, 0xFFF0,
       [](const FilterFrame& f) {
         return smoothFrame(f, {0, 0, 4, 4}, 1);
       }},
      {"sharpen, high bit 15", 12, 15, 0, 0x4005, 0x4009,
       [](const FilterFrame& f) {
         return sharpenFrame(f, {0, 0, 4, 4}, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint16_t> samples(25, c.plain);
    for (int x = 0; x < 5; ++x) samples[10 + x] = c.overlay;
    std::vector<std::uint8_t> bytes;
    for (const std::uint16_t v : samples)
      bytes.insert(bytes.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    const std::vector<std::uint8_t> before = bytes;
    FilterFrame f{bytes, 5, 5, 16, 1, c.representation, 12, c.storedBits, c.highBit};
    ASSERT_EQ(c.run(f), 0);
    // The stored values are uniform, so no filter changes a sample.
    EXPECT_EQ(bytes, before);
  }
}

// Smooth of samples with bits around a varied value gives the values a frame of the bare
// values gets, and keeps the bits around them.
TEST(Filters, SmoothOfValuesInStoredBitsMatchesSmoothOfTheValues) {
  constexpr int kColumns = 23;
  constexpr int kRows = 17;
  struct Case {
    int highBit, representation, factor;
    ImageRect rect;
  } const cases[] = {{11, 0, 1, {0, 0, 22, 16}},
                     {11, 1, 1, {3, 2, 15, 12}},
                     {15, 0, 2, {0, 0, 22, 16}},
                     {15, 1, 2, {4, 5, 20, 9}}};
  std::mt19937 random(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "high bit " << c.highBit << " signed " << c.representation
                                      << " factor " << c.factor);
    const dicom::GraySamples gray = dicom::GraySamples::Of(16, 12, c.highBit, c.representation);
    std::vector<std::uint8_t> stored, bare;
    for (int i = 0; i < kColumns * kRows; ++i) {
      const auto raw = static_cast<std::uint16_t>(random());
      const std::int32_t value = gray.value(raw);
      stored.insert(stored.end(), {std::uint8_t(raw), std::uint8_t(raw >> 8)});
      bare.insert(bare.end(), {std::uint8_t(value), std::uint8_t(value >> 8)});
    }
    const std::vector<std::uint8_t> before = stored;
    FilterFrame f{stored, kColumns, kRows, 16, 1, c.representation, 12, 12, c.highBit};
    FilterFrame plain{bare, kColumns, kRows, 16, 1, c.representation, 16};
    ASSERT_EQ(smoothFrame(f, c.rect, c.factor), 0);
    ASSERT_EQ(smoothFrame(plain, c.rect, c.factor), 0);
    for (std::size_t i = 0; i < stored.size(); i += 2) {
      const auto raw = static_cast<std::uint16_t>(stored[i] | stored[i + 1] << 8);
      const auto old = static_cast<std::uint16_t>(before[i] | before[i + 1] << 8);
      const auto value = static_cast<std::int16_t>(bare[i] | bare[i + 1] << 8);
      ASSERT_EQ(gray.value(raw), value) << i / 2;
      ASSERT_EQ(gray.withValue(old, value), raw) << i / 2;
    }
  }
}

// Smooth against the mean written out plainly: each output is the sum of the stored values of
// the unfiltered neighbourhood divided with truncation toward zero, put into the stored bits with
// the bits around them kept; every other sample keeps its bytes. Layouts with and without bits
// around the value, widths that leave a tail past any vector step, frames one row or column
// wide, rectangles over the frame's edges, and samples at the ends of their range.
TEST(Filters, SmoothIsTheTruncatedMeanOfTheStoredValuesForEveryLayout) {
  struct Layout {
    const char* name;
    int bitsAllocated, storedBits, highBit, representation;
  } const layouts[] = {
      {"16 whole unsigned", 16, 16, 15, 0},
      {"16 whole signed", 16, 16, 15, 1},
      {"12 in 16, overlay above", 16, 12, 11, 0},
      {"12 in 16 signed, overlay above", 16, 12, 11, 1},
      {"12 in 16, bits below", 16, 12, 15, 0},
      {"12 in 16 signed, bits below", 16, 12, 15, 1},
      {"10 in 16 signed, bits both sides", 16, 10, 13, 1},
      {"1 in 16 signed", 16, 1, 0, 1},
      {"15 in 16 unsigned", 16, 15, 14, 0},
      {"8 whole unsigned", 8, 8, 7, 0},
      {"8 whole signed", 8, 8, 7, 1},
      {"6 in 8, bits above", 8, 6, 5, 0},
      {"6 in 8 signed, bits below", 8, 6, 7, 1},
      {"5 in 8 signed, bits both sides", 8, 5, 5, 1},
  };
  struct Shape {
    int columns, rows, factor;
    ImageRect rect;
  } const shapes[] = {
      {37, 9, 1, {0, 0, 36, 8}}, {37, 9, 2, {-5, -5, 99, 99}}, {19, 7, 1, {17, 0, 40, 6}},
      {33, 6, 2, {0, 3, 31, 9}}, {1, 8, 1, {0, 0, 0, 7}},      {12, 1, 2, {0, 0, 11, 0}},
      {3, 3, 1, {0, 0, 2, 2}},   {5, 5, 2, {0, 0, 4, 4}},      {64, 5, 1, {1, 1, 62, 3}},
      {18, 11, 1, {9, 8, 2, 3}},  // corners out of order: nothing to filter
  };
  enum class Fill { Random, Lowest, Highest, Alternating };
  std::mt19937 random(11);
  for (const Layout& l : layouts) {
    const dicom::GraySamples gray =
        dicom::GraySamples::Of(l.bitsAllocated, l.storedBits, l.highBit, l.representation == 1);
    const int bytesPerSample = l.bitsAllocated / 8;
    for (const Shape& s : shapes) {
      for (const Fill fill : {Fill::Random, Fill::Lowest, Fill::Highest, Fill::Alternating}) {
        SCOPED_TRACE(::testing::Message()
                     << l.name << ", " << s.columns << " x " << s.rows << " factor " << s.factor
                     << " fill " << static_cast<int>(fill));
        const int count = s.columns * s.rows;
        std::vector<std::uint32_t> raw(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
          const std::uint32_t around = random() & (l.bitsAllocated == 16 ? 0xFFFFu : 0xFFu);
          const bool low = fill == Fill::Lowest || (fill == Fill::Alternating && (i / 3) % 2 == 0);
          std::int32_t value = gray.value(around);
          if (fill != Fill::Random) value = low ? gray.lowest() : gray.highest();
          raw[static_cast<std::size_t>(i)] = gray.withValue(around, value);
        }
        std::vector<std::uint8_t> bytes;
        for (const std::uint32_t r : raw) {
          bytes.push_back(static_cast<std::uint8_t>(r));
          if (bytesPerSample == 2) bytes.push_back(static_cast<std::uint8_t>(r >> 8));
        }
        // The expected bytes.
        std::vector<std::uint32_t> expected = raw;
        const int k = s.factor;
        const ImageRect c = clampRect(s.rect, s.columns, s.rows);
        for (int y = std::max(c.Top, k); y <= std::min(c.Bottom, s.rows - k - 1); ++y) {
          for (int x = std::max(c.Left, k); x <= std::min(c.Right, s.columns - k - 1); ++x) {
            std::int32_t sum = 0;
            for (int dy = -k; dy <= k; ++dy)
              for (int dx = -k; dx <= k; ++dx)
                sum += gray.value(raw[static_cast<std::size_t>((y + dy) * s.columns + x + dx)]);
            const std::size_t at = static_cast<std::size_t>(y * s.columns + x);
            expected[at] = gray.withValue(raw[at], sum / ((2 * k + 1) * (2 * k + 1)));
          }
        }
        FilterFrame f{bytes,        s.columns,    s.rows,   l.bitsAllocated, 1, l.representation,
                      l.storedBits, l.storedBits, l.highBit};
        ASSERT_EQ(smoothFrame(f, s.rect, s.factor), 0);
        for (int i = 0; i < count; ++i) {
          std::uint32_t got = bytes[static_cast<std::size_t>(i * bytesPerSample)];
          if (bytesPerSample == 2)
            got |= std::uint32_t{bytes[static_cast<std::size_t>(2 * i + 1)]} << 8;
          ASSERT_EQ(got, expected[static_cast<std::size_t>(i)])
              << "column " << i % s.columns << " row " << i / s.columns;
        }
      }
    }
  }
}

// Signed bytes (8 or 6 bits stored) are filtered as their values.
TEST(Filters, SignedBytesAreFilteredAsValues) {
  // -1 everywhere but one -4 in the middle: the mean is -1 (truncated), the median -1.
  for (const int stored : {8, 6}) {
    SCOPED_TRACE(stored);
    const std::uint8_t minusOne = stored == 8 ? 0xFF : 0x3F;
    const std::uint8_t minusFour = stored == 8 ? 0xFC : 0x3C;
    std::vector<std::uint8_t> bytes(9, minusOne);
    bytes[4] = minusFour;
    FilterFrame f{bytes, 3, 3, 8, 1, 1, stored, stored == 8 ? 0 : 6, stored == 8 ? 0 : 5};
    ASSERT_EQ(smoothFrame(f, {0, 0, 2, 2}, 1), 0);
    EXPECT_EQ(bytes[4], minusOne);
    bytes[4] = minusFour;
    ASSERT_EQ(sharpenFrame(f, {0, 0, 2, 2}, 1), 0);  // (12 x -4 + 4) / 8 = -5
    EXPECT_EQ(bytes[4], static_cast<std::uint8_t>((stored == 8 ? 0xFB : 0x3B)));
  }
}

// YBR pixels are ordered by the luminance of their colour, not by a key of Y, Cb and Cr: here Y
// rises with the gathering order while Cb, which dominates such a key, is shuffled.
TEST(RegionFilters, MedianOfYbrPixelsFollowsTheirLuminance) {
  const int cb[9] = {148, 100, 196, 112, 184, 124, 172, 136, 160};
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 9; ++i)
    bytes.insert(bytes.end(),
                 {static_cast<std::uint8_t>(100 + 5 * i), static_cast<std::uint8_t>(cb[i]), 128});
  FilterFrame f;
  f.bytes = bytes;
  f.columns = 3;
  f.rows = 3;
  f.samplesPerPixel = 3;
  f.colour = dicom::ColourSamples::YbrFull;
  ASSERT_EQ(medianFrame(f, {1, 1, 1, 1}, kMedianBox, 1), 0);
  // The middle of nine by luminance is the fifth pixel (Y 120), whatever its Cb.
  EXPECT_EQ(bytes[12], 120);
  EXPECT_EQ(bytes[13], 184);
}

}  // namespace
}  // namespace velmora::viewer
