/*
 * Checks the DIB helpers: row stride padding, conversion between top-down flat rows and bottom-up
 * padded DIB rows, splitting a 32-bit value into words, ViewImage sizing and zeroing, and
 * FillOutsideImage, which paints every pixel of a plane that lies outside a given rectangle.
 * Expected buffers are spelt out byte by byte so each padding byte and row order is visible.
 */
#include "viewer/core/dib.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::viewer {
namespace {

TEST(Dib, RowStride) {
  struct Case {
    int width, bits;
    std::size_t stride;
  };
  // For 8, 16 and 24 bits the stride is width * bits / 8 rounded up to a multiple of 4: 5 pixels
  // at 8 bits are 5 bytes, padded to 8; 6 at 16 bits are 12.
  const Case cases[] = {{1, 8, 4},  {5, 8, 8},  {2, 16, 4},  {6, 16, 12},
                        {1, 24, 4}, {2, 24, 8}, {4, 24, 12}, {3, 32, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.bits);
    EXPECT_EQ(DibRowStride(c.width, c.bits), c.stride);
  }
}

TEST(Dib, TopDownRoundTrip24ReversesBytesAndRows) {
  // 2x2 top-down R, G, B.
  const std::vector<std::uint8_t> flat{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // Two DIB rows of stride 8: six pixel bytes and two pad bytes each.
  std::vector<std::uint8_t> dib(16, 0);
  ASSERT_TRUE(TopDownToDib(dib, flat, 2, 2, 24));
  // The bottom picture row comes first and each pixel's three bytes are reversed: 7, 8, 9 becomes
  // 9, 8, 7; the pad bytes stay 0.
  EXPECT_EQ(dib, (std::vector<std::uint8_t>{9, 8, 7, 12, 11, 10, 0, 0, 3, 2, 1, 6, 5, 4, 0, 0}));
  std::vector<std::uint8_t> back(12, 0);
  ASSERT_TRUE(DibToTopDown(back, dib, 2, 2, 24));
  EXPECT_EQ(back, flat);
  // 13 bytes are fewer than the 2 * 8 the DIB needs, so the conversion reports failure.
  EXPECT_FALSE(DibToTopDown(back, std::span(dib).first(13), 2, 2, 24));
}

TEST(Dib, TopDown8AndOtherBitCounts) {
  // Three 8-bit pixels per row padded to a stride of 4.
  const std::vector<std::uint8_t> dib{1, 2, 3, 0, 4, 5, 6, 0};
  std::vector<std::uint8_t> flat(6, 0);
  ASSERT_TRUE(DibToTopDown(flat, dib, 3, 2, 8));
  EXPECT_EQ(flat, (std::vector<std::uint8_t>{4, 5, 6, 1, 2, 3}));
  std::vector<std::uint8_t> untouched(6, 7);
  // At 16 bits the call reports success yet leaves the output as it was.
  EXPECT_TRUE(DibToTopDown(untouched, dib, 3, 2, 16));
  EXPECT_EQ(untouched, std::vector<std::uint8_t>(6, 7));
}

TEST(Dib, Words) {
  EXPECT_EQ(HighWordOf(0x12345678u), 0x1234);
  EXPECT_EQ(LowWordOf(0x12345678u), 0x5678);
}

TEST(Dib, ViewImageIsZeroedAndPadded) {
  ViewImage image;
  // 5 pixels of 3 samples are 15 bytes, padded to a 16-byte stride; 3 rows make 48 bytes.
  image.resize(5, 3, 3);
  EXPECT_EQ(image.stride(), 16u);
  EXPECT_EQ(image.bytes().size(), 48u);
  EXPECT_TRUE(image.plane().valid());
  image.resize(0, 3, 1);
  EXPECT_TRUE(image.empty());
  EXPECT_FALSE(image.plane().valid());
}

TEST(Dib, FillOutsideImage) {
  struct Case {
    const char* name;
    int left, top, columns, rows;
    const char* expected;  // '#' filled, '.' kept, rows of 5
  };
  // Rectangles inside, equal to, larger than, empty and far beyond the 5x3 image; the huge case
  // starts at INT_MAX and must not reach back into the image, so every pixel is filled.
  const Case cases[] = {
      {"inner", 1, 1, 3, 1,
       "#####"
       "#...#"
       "#####"},
      {"whole", 0, 0, 5, 3,
       "....."
       "....."
       "....."},
      {"beyond", -2, -1, 100, 100,
       "....."
       "....."
       "....."},
      {"empty", 2, 1, 0, 1,
       "#####"
       "#####"
       "#####"},
      {"huge", 2147483647, 2147483647, 2147483647, 2147483647,
       "#####"
       "#####"
       "#####"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every sample of a filled pixel is set, for one and for three samples per pixel.
    for (int spp : {1, 3}) {
      ViewImage image;
      image.resize(5, 3, spp);
      FillOutsideImage(image.plane(), c.left, c.top, c.columns, c.rows, 0xAB);
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
          const std::uint8_t want = c.expected[y * 5 + x] == '#' ? 0xAB : 0;
          for (int s = 0; s < spp; ++s) {
            ASSERT_EQ(image.plane().row(y)[x * spp + s], want) << x << "," << y;
          }
        }
      }
    }
  }
}

TEST(Dib, FillOutsideImageBottomUpUsesPictureRows) {
  std::vector<std::uint8_t> bytes(8, 0);
  // The rectangle covers picture row 0 only, so only picture row 1 is filled.
  FillOutsideImage({bytes, 4, 2, 1, 4, true}, 0, 0, 4, 1, 9);
  // Picture row 1 (outside) is memory row 0.
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{9, 9, 9, 9, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace velmora::viewer
