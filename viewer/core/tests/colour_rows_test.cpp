/*
 * Checks the vector colour-row routines against the per-pixel reference dicom::ToRgb: planar YBR
 * to RGB, one-pass conversion into interleaved BGR through a ByteShift map, splitting and joining
 * three-byte pixels, and palette lookup of byte indices. PairPlanes builds all 65536 (second,
 * third) sample pairs for one first sample, so looping that sample over 0..255 reaches all 2^24
 * triples. The one-pass routines return how many pixels they wrote, which may be fewer than asked
 * or zero; the tests skip on zero and check that nothing past the returned count was written.
 */
#include "viewer/core/colour_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace velmora::viewer {
namespace {

using dicom::ColourSamples;

// 256 second values times 256 third values.
constexpr int kPairs = 65536;  // every (second, third) sample pair

// Every (Cb, Cr) pair for one Y as three planes.
struct PairPlanes {
  std::vector<std::uint8_t> first = std::vector<std::uint8_t>(kPairs);
  std::vector<std::uint8_t> second = std::vector<std::uint8_t>(kPairs);
  std::vector<std::uint8_t> third = std::vector<std::uint8_t>(kPairs);

  explicit PairPlanes(int y) {
    for (int i = 0; i < kPairs; ++i) {
      first[i] = static_cast<std::uint8_t>(y);
      // The high byte of i is the second sample and the low byte the third: i = 0x1234 gives 0x12
      // and 0x34.
      second[i] = static_cast<std::uint8_t>(i >> 8);
      third[i] = static_cast<std::uint8_t>(i & 0xFF);
    }
  }
};

// The vector arithmetic gives ToRgb's bytes for all 2^24 sample triples.
TEST(ColourRows, YbrPlanesGiveToRgbForEverySample) {
  std::vector<std::uint8_t> red(kPairs), green(kPairs), blue(kPairs);
  // The planar routine is checked only for the two YBR kinds.
  for (const ColourSamples colour : {ColourSamples::YbrFull, ColourSamples::YbrPartial}) {
    long wrong = 0;
    for (int y = 0; y < 256; ++y) {
      const PairPlanes in(y);
      colourPlanesToRgb(colour, in.first.data(), in.second.data(), in.third.data(), red.data(),
                        green.data(), blue.data(), kPairs);
      for (int i = 0; i < kPairs; ++i) {
        const dicom::Rgb8 c = dicom::ToRgb(colour, in.first[i], in.second[i], in.third[i]);
        // Adds 1 for each pixel with any wrong channel, so one expectation per colour reports the
        // total.
        wrong += red[i] != c.red || green[i] != c.green || blue[i] != c.blue;
      }
    }
    EXPECT_EQ(wrong, 0) << static_cast<int>(colour);
  }
}

// Windows as byte maps: the plain window, the 8-bit default, a palette's 1..254, shifts that
// push part or all of the range against an edge, and a single shown value.
const ByteShift kMaps[] = {{0, 0, 255},    {2, 0, 255},     {-3, 1, 254}, {200, 0, 255},
                           {-250, 0, 255}, {100, 120, 130}, {-40, 7, 7}};

// The one-pass rows give ToRgb then the map, interleaved and planar.
TEST(ColourRows, OnePassPixelsGiveToRgbThroughTheMap) {
  // out is interleaved BGR: byte 3i is blue, 3i+1 green, 3i+2 red, each passed through the map.
  std::vector<std::uint8_t> interleaved(3 * kPairs), planar(3 * kPairs), out(3 * kPairs);
  for (const ColourSamples colour :
       {ColourSamples::Rgb, ColourSamples::YbrFull, ColourSamples::YbrPartial}) {
    for (const ByteShift& map : kMaps) {
      for (bool isPlanar : {false, true}) {
        // Every triple for YBR through the 8-bit default window; every 17th Y otherwise.
        const bool every = colour != ColourSamples::Rgb && map.shift == 2 && !isPlanar;
        // The full sweep is run for one setting only; elsewhere Y steps by 17, which takes 16
        // values, 0, 17, ... 255, and still reaches both ends.
        const int yStep = every ? 1 : 17;
        SCOPED_TRACE(::testing::Message()
                     << "colour " << static_cast<int>(colour) << " map " << map.shift << "/"
                     << map.lo << "/" << map.hi << " planar " << isPlanar);
        long wrong = 0;
        for (int y = 0; y < 256; y += yStep) {
          const PairPlanes in(y);
          for (int i = 0; i < kPairs; ++i) {
            interleaved[3 * i] = planar[i] = in.first[i];
            interleaved[3 * i + 1] = planar[kPairs + i] = in.second[i];
            interleaved[3 * i + 2] = planar[2 * kPairs + i] = in.third[i];
          }
          // For planar input the planes sit kPairs apart and kPairs is passed; interleaved input
          // passes 0.
          const int done = colourPixelsToBgr(colour, isPlanar ? planar.data() : interleaved.data(),
                                             isPlanar ? kPairs : 0, map, out.data(), kPairs);
          // Zero pixels done is taken as a processor without the one-pass instructions.
          if (done == 0) GTEST_SKIP() << "no one-pass instructions on this processor";
          // kPairs is a whole number of steps, so every pixel must be done.
          ASSERT_EQ(done, kPairs);
          for (int i = 0; i < kPairs; ++i) {
            const dicom::Rgb8 c = dicom::ToRgb(colour, in.first[i], in.second[i], in.third[i]);
            wrong += out[3 * i] != map(c.blue) || out[3 * i + 1] != map(c.green) ||
                     out[3 * i + 2] != map(c.red);
          }
        }
        EXPECT_EQ(wrong, 0);
      }
    }
  }
}

// Rows that are not a multiple of the step: the leading whole steps are done, nothing after them
// is written.
TEST(ColourRows, OnePassLeavesTheTailToTheCaller) {
  std::vector<std::uint8_t> samples(3 * 200);
  // Bytes 0, 1, 2, ... wrapping at 256, so neighbouring samples differ.
  std::iota(samples.begin(), samples.end(), 0);
  for (const int count : {0, 1, 63, 64, 65, 127, 200}) {
    std::vector<std::uint8_t> out(3 * 200, 0xAB);
    const int done =
        colourPixelsToBgr(ColourSamples::YbrFull, samples.data(), 0, {}, out.data(), count);
    // Below 64 pixels zero done already meets the check, so only longer rows treat zero as a
    // processor without the instructions.
    if (done == 0 && count >= 64) GTEST_SKIP() << "no one-pass instructions on this processor";
    // The count done must be a multiple of 32, at most count and less than 64 short of it: count
    // 127 allows 64 or 96, count 0 allows only 0.
    EXPECT_TRUE(done % 32 == 0 && done <= count && done > count - 64) << count << " " << done;
    // Every byte past the 3 * done written bytes must keep the 0xAB fill.
    for (std::size_t i = 3 * static_cast<std::size_t>(done); i < out.size(); ++i)
      ASSERT_EQ(out[i], 0xAB) << count << " byte " << i;
  }
}

TEST(ColourRows, SplitAndJoinKeepEveryByte) {
  std::mt19937 random(5);
  for (const int count : {0, 1, 15, 16, 17, 47, 100}) {
    std::vector<std::uint8_t> pixels(3 * static_cast<std::size_t>(count));
    for (auto& b : pixels) b = static_cast<std::uint8_t>(random());
    // joined has one byte more than the pixels, still 0xAB after the join if nothing is written
    // past the end.
    std::vector<std::uint8_t> a(count), b(count), c(count), joined(pixels.size() + 1, 0xAB);
    splitPixels(pixels.data(), a.data(), b.data(), c.data(), count);
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(a[i], pixels[3 * i]) << count;
      ASSERT_EQ(b[i], pixels[3 * i + 1]) << count;
      ASSERT_EQ(c[i], pixels[3 * i + 2]) << count;
    }
    joinPixels(a.data(), b.data(), c.data(), joined.data(), count);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), joined.begin())) << count;
    EXPECT_EQ(joined.back(), 0xAB) << count;
  }
}

// Every index, the upper half of the table included, in rows with and without a tail.
TEST(ColourRows, IndexedPixelsGiveTheirColours) {
  IndexColours colours;
  for (int v = 0; v < 256; ++v) {
    // Each channel is a different function of the index, so a swapped channel or index shows up.
    colours.blue[v] = static_cast<std::uint8_t>(v * 7 + 1);
    colours.green[v] = static_cast<std::uint8_t>(255 - v);
    colours.red[v] = static_cast<std::uint8_t>(v * 13 + 5);
  }
  std::vector<std::uint8_t> indices(300);
  std::mt19937 random(9);
  for (std::size_t i = 0; i < indices.size(); ++i)
    indices[i] = static_cast<std::uint8_t>(i < 256 ? i : random());
  for (const int count : {63, 64, 256, 300}) {
    std::vector<std::uint8_t> out(3 * indices.size(), 0xAB);
    const int done = indexedPixelsToBgr(indices.data(), colours, out.data(), count);
    if (done == 0 && count >= 64) GTEST_SKIP() << "no one-pass instructions on this processor";
    // Done is count rounded down to 64: 300 gives 256, 63 gives 0.
    EXPECT_EQ(done, count / 64 * 64);
    for (int i = 0; i < done; ++i) {
      ASSERT_EQ(out[3 * i], colours.blue[indices[i]]) << i;
      ASSERT_EQ(out[3 * i + 1], colours.green[indices[i]]) << i;
      ASSERT_EQ(out[3 * i + 2], colours.red[indices[i]]) << i;
    }
    for (std::size_t i = 3 * static_cast<std::size_t>(done); i < out.size(); ++i)
      ASSERT_EQ(out[i], 0xAB) << i;
  }
}

}  // namespace
}  // namespace velmora::viewer
