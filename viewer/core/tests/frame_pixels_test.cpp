/*
 * Checks the pixel readers that give the value under the mouse and a frame's range. luminance
 * turns an RGB triple into one integer grey, and imageValueAt reads one pixel by layout, applying
 * slope and intercept to 16-bit samples. computePixelMinMax scans a whole frame and skips a
 * padding value. FrameView::storedValue and frameNeedsMasking take out bits outside BitsStored.
 * Each case is a FrameView over a small byte vector, whose braces give bytes, columns, rows, bits
 * allocated, samples per pixel, pixel representation and the planar flag.
 */
#include "viewer/core/frame_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora::viewer {
namespace {

// The expected values come from an integer formula that is exact on greys. Every v in 0..255 with
// equal channels must come back as v, and the three primaries at full intensity give 76, 150 and
// 28.
TEST(FramePixels, LuminanceIsIntegerExact) {
  // Trunc(0.3 R + 0.59 G + 0.11 B) in doubles gives 0 for (1, 1, 1) and 20 for (21, 21, 21).
  EXPECT_EQ(luminance(1, 1, 1), 1);
  EXPECT_EQ(luminance(21, 21, 21), 21);
  EXPECT_EQ(luminance(255, 255, 255), 255);
  EXPECT_EQ(luminance(255, 0, 0), 76);
  EXPECT_EQ(luminance(0, 255, 0), 150);
  EXPECT_EQ(luminance(0, 0, 255), 28);
  int grays = 0;
  // Counts the grey levels that come back unchanged; all 256 must.
  for (int v = 0; v < 256; ++v) grays += luminance(v, v, v) == v;
  EXPECT_EQ(grays, 256);
}

TEST(FramePixels, ImageValueByLayout) {
  const std::vector<std::uint8_t> gray8{1, 2, 3, 4, 5, 6};
  const std::vector<std::uint8_t> rgb{10, 20, 30, 100, 100, 100};
  const std::vector<std::uint8_t> word{0x18, 0xFC, 0x00, 0x10};  // -1000 / 64536, 4096
  struct Case {
    const char* name;
    FrameView frame;
    int x, y;
    double slope, intercept;
    std::int32_t expected;
  };
  // Worked: "rgb first" is luminance(10, 20, 30) = 18, "u16 rescaled" is 4096 - 1024 = 3072, and
  // "s16 trunc toward zero" is -1000 * 0.5 - 0.75 = -500.75, cut to -500. 8-bit samples ignore
  // slope and intercept. A product beyond int32 saturates to 2147483647. NaN gives 0, and so do an
  // unknown representation, a coordinate outside the image, or a pixel whose bytes run past the
  // buffer (index 5 of 5 bytes).
  const Case cases[] = {
      {"gray8", {gray8, 3, 2, 8, 1, 0, false}, 2, 1, 1, 0, 6},
      {"gray8 ignores rescale", {gray8, 3, 2, 8, 1, 0, false}, 0, 0, 2, 5, 1},
      {"rgb pixel offset", {rgb, 2, 1, 8, 3, 0, false}, 1, 0, 1, 0, 100},
      {"rgb first", {rgb, 2, 1, 8, 3, 0, false}, 0, 0, 1, 0, 18},
      {"u16 rescaled", {word, 2, 1, 16, 1, 0, false}, 1, 0, 1, -1024, 3072},
      {"u16 large", {word, 2, 1, 16, 1, 0, false}, 0, 0, 1, 0, 64536},
      {"s16", {word, 2, 1, 16, 1, 1, false}, 0, 0, 1, 0, -1000},
      {"s16 trunc toward zero", {word, 2, 1, 16, 1, 1, false}, 0, 0, 0.5, -0.75, -500},
      {"saturated", {word, 2, 1, 16, 1, 0, false}, 1, 0, 1e12, 0, 2147483647},
      {"nan", {word, 2, 1, 16, 1, 0, false}, 1, 0, std::nan(""), 0, 0},
      {"other representation", {word, 2, 1, 16, 1, 2, false}, 0, 0, 1, 0, 0},
      {"left of image", {gray8, 3, 2, 8, 1, 0, false}, -1, 0, 1, 0, 0},
      {"right of image", {gray8, 3, 2, 8, 1, 0, false}, 3, 0, 1, 0, 0},
      {"below image", {gray8, 3, 2, 8, 1, 0, false}, 0, 2, 1, 0, 0},
      {"short buffer", {std::span(gray8).first(5), 3, 2, 8, 1, 0, false}, 2, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(imageValueAt(c.frame, c.x, c.y, c.slope, c.intercept), c.expected);
  }
}

TEST(FramePixels, MinMax) {
  const std::vector<std::uint8_t> gray8{7, 3, 200};
  const std::vector<std::uint8_t> rgb{255, 0, 0, 0, 0, 255};
  const std::vector<std::uint8_t> word{0x18, 0xFC, 0x00, 0x10, 0xFF, 0xFF};  // 64536 4096 65535
  struct Case {
    const char* name;
    FrameView frame;
    std::uint32_t padding;
    PixelRange expected;
  };
  // Padding only applies to 16-bit frames: padding 3 leaves the gray8 minimum at 3, and 65535
  // drops the third word, so the largest becomes 64536. For a signed frame only the padding's low
  // 16 bits count, so 0xFFFFFC18u matches -1000 and leaves {-1, 4096}. When every pixel is
  // padding, the range keeps its start, smallest 32767 and largest -32768. A buffer too short for
  // one pixel gives {-1, -1}.
  const Case cases[] = {
      {"gray8", {gray8, 3, 1, 8, 1, 0, false}, kNoPixelPadding, {3, 200}},
      {"gray8 ignores padding", {gray8, 3, 1, 8, 1, 0, false}, 3, {3, 200}},
      {"rgb luminance", {rgb, 2, 1, 8, 3, 0, false}, kNoPixelPadding, {28, 76}},
      {"u16", {word, 3, 1, 16, 1, 0, false}, kNoPixelPadding, {4096, 65535}},
      {"u16 padding", {word, 3, 1, 16, 1, 0, false}, 65535, {4096, 64536}},
      {"s16", {word, 3, 1, 16, 1, 1, false}, kNoPixelPadding, {-1000, 4096}},
      {"s16 padding low bits", {word, 3, 1, 16, 1, 1, false}, 0xFFFFFC18u, {-1, 4096}},
      {"all padding keeps start",
       {std::span(word).last(2), 1, 1, 16, 1, 1, false},
       65535,
       {32767, -32768}},
      {"invalid", {std::span(word).first(1), 1, 1, 16, 1, 0, false}, kNoPixelPadding, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PixelRange r = computePixelMinMax(c.frame, c.padding);
    EXPECT_EQ(r.smallest, c.expected.smallest);
    EXPECT_EQ(r.largest, c.expected.largest);
  }
}

// Bits outside the stored value (overlays of old files) are not part of it; a high bit other than
// BitsStored - 1 moves the value down; the sign comes from bit BitsStored - 1.
TEST(FramePixels, StoredValueTakesOutItsBits) {
  struct Case {
    const char* name;
    int bitsStored, highBit, representation;
    std::uint16_t raw;
    std::int32_t expected;
  } cases[] = {
      {"overlay bit above 12 bits", 12, 11, 0, 0x8123, 0x123},
      {"high bit 13", 12, 13, 0, 0x048F, 0x123},
      {"signed 12 bits", 12, 11, 1, 0xF800, -2048},
      {"signed with overlay above", 12, 11, 1, 0x7FFF, -1},
      {"whole 16 bits", 16, 15, 1, 0xFFFF, -1},
      {"no stored bits given", 0, 0, 0, 0xFFFF, 0xFFFF},
  };
  // Worked: 0x8123 masked to 12 bits is 0x123. With high bit 13 the stored bits are 2..13, so
  // 0x048F >> 2 = 0x123. Signed 0xF800 keeps 0x800, whose bit 11 makes it 0x800 - 0x1000 = -2048.
  // A bitsStored of 0 leaves 0xFFFF untouched.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameView f;
    f.bitsAllocated = 16;
    f.pixelRepresentation = c.representation;
    f.bitsStored = c.bitsStored;
    f.highBit = c.highBit;
    EXPECT_EQ(f.storedValue(c.raw), c.expected);
  }
  // Frames that only hold their stored values need no masking; one overlay bit does.
  FrameView layout;
  layout.bitsAllocated = 16;
  layout.bitsStored = 12;
  layout.highBit = 11;
  // Read low byte first, the words 0x0FFF and 0x0000 both fit in 12 bits. Setting byte 3 to 0x10
  // makes the second word 0x1000, whose bit 12 lies outside them.
  std::vector<std::uint8_t> frame{0xFF, 0x0F, 0x00, 0x00};
  EXPECT_FALSE(frameNeedsMasking(frame, layout));
  frame[3] = 0x10;
  EXPECT_TRUE(frameNeedsMasking(frame, layout));
}

// 8-bit gray samples follow the same rule: the value under the mouse and the frame's smallest
// and largest value are those of the stored bits, sign-extended when signed.
TEST(FramePixels, EightBitGrayTakesOutBitsOutsideItsStoredValue) {
  struct Case {
    const char* name;
    int bitsStored, highBit, representation;
    std::vector<std::uint8_t> bytes;
    std::vector<std::int32_t> values;
    bool needsMasking;
  } cases[] = {
      {"overlay above 6 bits", 6, 5, 0, {0xC5, 0x3F, 0x80, 0x01}, {5, 63, 0, 1}, true},
      {"high bit 6 of 5 bits", 5, 6, 0, {0x15, 0x7E, 0x80, 0x07}, {5, 31, 0, 1}, true},
      {"only stored bits", 6, 5, 0, {0x05, 0x3F, 0x00, 0x01}, {5, 63, 0, 1}, false},
      {"whole byte", 8, 7, 0, {0xC5, 0x3F, 0x80, 0x01}, {0xC5, 0x3F, 0x80, 0x01}, false},
      {"signed byte", 8, 7, 1, {0x80, 0x7F, 0xFF, 0x01}, {-128, 127, -1, 1}, false},
      {"all negative", 8, 7, 1, {0x80, 0xFE, 0xFF, 0xF0}, {-128, -2, -1, -16}, false},
      {"signed 6 bits, extended", 6, 5, 1, {0xE0, 0x1F, 0xFF, 0x01}, {-32, 31, -1, 1}, false},
      {"signed 6 bits, bits above", 6, 5, 1, {0x20, 0xDF, 0x3F, 0x41}, {-32, 31, -1, 1}, true},
  };
  // The four bytes form a 2 x 2 frame read row by row, pixel i at (i % 2, i / 2). For signed
  // stored bits, upper bits that copy the sign bit need no masking: 0xE0 in 6 bits is simply -32.
  // Upper bits that differ from it do need masking, as in 0xDF, whose bits 6 and 7 are set while
  // sign bit 5 is clear, yet it reads as 31.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameView f;
    f.bytes = c.bytes;
    f.columns = 2;
    f.rows = 2;
    f.pixelRepresentation = c.representation;
    f.bitsStored = c.bitsStored;
    f.highBit = c.highBit;
    EXPECT_EQ(frameNeedsMasking(c.bytes, f), c.needsMasking);
    // With slope 1 and intercept 0, the value under each pixel is its stored value.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(imageValueAt(f, i % 2, i / 2, 1.0, 0.0), c.values[i]);
    const PixelRange range = computePixelMinMax(f, kNoPixelPadding);
    // The range must equal the extremes of the expected values, so bits outside the stored value
    // widen neither end.
    EXPECT_EQ(range.smallest, *std::min_element(c.values.begin(), c.values.end()));
    EXPECT_EQ(range.largest, *std::max_element(c.values.begin(), c.values.end()));
  }
}

// YBR samples (PS3.3 C.7.6.3.1.2) are measured by the RGB colour they stand for.
TEST(FramePixels, YbrSamplesAreMeasuredAsRgb) {
  struct Case {
    const char* name;
    dicom::ColourSamples colour;
    std::uint8_t y, cb, cr;
    dicom::Rgb8 rgb;
  } cases[] = {
      {"full red", dicom::ColourSamples::YbrFull, 76, 85, 255, {254, 0, 0}},
      {"full grey", dicom::ColourSamples::YbrFull, 128, 128, 128, {128, 128, 128}},
      {"full blue", dicom::ColourSamples::YbrFull, 29, 255, 107, {0, 0, 255}},
      {"partial white", dicom::ColourSamples::YbrPartial, 235, 128, 128, {255, 255, 255}},
      {"partial black", dicom::ColourSamples::YbrPartial, 16, 128, 128, {0, 0, 0}},
      {"partial red", dicom::ColourSamples::YbrPartial, 81, 90, 240, {255, 0, 0}},
      {"rgb kept", dicom::ColourSamples::Rgb, 1, 2, 3, {1, 2, 3}},
  };
  // Each case is one pixel of three 8-bit samples. rgbAt must convert it to within 1 of the
  // expected RGB. The pixel's value and the frame's largest value are then both the luminance of
  // that converted colour.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes{c.y, c.cb, c.cr};
    FrameView f;
    f.bytes = bytes;
    f.columns = f.rows = 1;
    f.samplesPerPixel = 3;
    f.colour = c.colour;
    const dicom::Rgb8 rgb = f.rgbAt(0);
    EXPECT_NEAR(rgb.red, c.rgb.red, 1);
    EXPECT_NEAR(rgb.green, c.rgb.green, 1);
    EXPECT_NEAR(rgb.blue, c.rgb.blue, 1);
    const int gray = luminance(rgb.red, rgb.green, rgb.blue);
    EXPECT_EQ(imageValueAt(f, 0, 0, 1.0, 0.0), gray);
    EXPECT_EQ(computePixelMinMax(f, kNoPixelPadding).largest, gray);
    // After Invert (every sample taken from 255) the value is the grey of the colour before.
    const std::vector<std::uint8_t> inverted{static_cast<std::uint8_t>(255 - c.y),
                                             static_cast<std::uint8_t>(255 - c.cb),
                                             static_cast<std::uint8_t>(255 - c.cr)};
    f.bytes = inverted;
    // With the inversion flagged and its top at 255, imageValueAt must report the grey measured
    // before the samples were inverted.
    dicom::GrayOutput output;
    output.inversion.inverted = true;
    output.inversion.top = 255;
    EXPECT_EQ(imageValueAt(f, 0, 0, output), gray);
  }
}

}  // namespace
}  // namespace velmora::viewer
