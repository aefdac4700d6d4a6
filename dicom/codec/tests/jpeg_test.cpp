/*
 * Tests the JPEG glue through its public calls. Synthetic gray, RGB and 12-bit images are set with
 * SetJpegImage8/12 and compressed with CompressJpeg8/12, then decoded or header-read and compared
 * with their source. Each test creates a RecordingSink and checks its texts, usually that there
 * are none or exactly one expected library message. Further cases cover rejected inputs,
 * cross-precision streams, destination sizes that do not match, truncated streams and random byte
 * corruption.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "jpeg_codec.h"
#include "pixel_compare.h"
#include "recording_sink.h"

namespace velmora::dicom {
namespace {

using Bytes = std::vector<uint8_t>;
using test::maxDifference;
using test::RecordingSink;

// A smooth image compresses with small errors; `noise` adds detail so streams grow.
Bytes grayImage(int width, int height, int noise = 0) {
  // Fixed seed 1, so the noise and the resulting streams are the same on every run.
  std::mt19937 random(1);
  Bytes image(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Two ramps, each at most 127. Example: width 64 at x = 63 gives 63 * 255 / 63 / 2 = 127, so
      // the sum stays at or below 254. The max(1, ...) avoids a division by zero for width or
      // height 1.
      int v = (x * 255) / std::max(1, width - 1) / 2 + (y * 255) / std::max(1, height - 1) / 2;
      // Noise is drawn from -noise to +noise, then clamped back into 0 to 255.
      if (noise) v = std::clamp(v + static_cast<int>(random() % (2 * noise + 1)) - noise, 0, 255);
      image[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(v);
    }
  return image;
}

Bytes rgbImage(int width, int height) {
  Bytes image(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &image[(static_cast<size_t>(y) * width + x) * 3];
      // Red stays constant while green rises with x and blue with y. The largest size used, 64 x
      // 48, keeps green at 40 + 63 = 103 and blue at 60 + 47 = 107.
      p[0] = static_cast<uint8_t>(200);
      p[1] = static_cast<uint8_t>(40 + x);
      p[2] = static_cast<uint8_t>(60 + y);
    }
  return image;
}

// 16-bit little-endian samples covering 0-4095.
Bytes twelveBitImage(int width, int height, uint16_t extraBits = 0) {
  Bytes image(static_cast<size_t>(width) * height * 2);
  for (int i = 0; i < width * height; ++i) {
    // A ramp from 0 at the first pixel to 4095 at the last. extraBits is ORed on top, so 0xF000
    // sets the four bits above a 12-bit value.
    const auto v = static_cast<uint16_t>(((i * 4095) / (width * height - 1)) | extraBits);
    image[2 * i] = static_cast<uint8_t>(v);
    image[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  return image;
}

double meanDifference(const Bytes& a, const Bytes& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
  // Averages byte by byte over a. An empty a gives 0.
  return a.empty() ? 0 : sum / static_cast<double>(a.size());
}

// Always forces baseline. EXPECT_TRUE records a compress failure but still returns the stream, so
// later checks report what went wrong.
Bytes compress8(const Bytes& image, int width, int height, int components, int quality = 90) {
  Bytes stream;
  SetJpegImage8(width, height, image);
  EXPECT_TRUE(CompressJpeg8(stream, quality, true,
                            components == 1 ? JpegColourSpace::Grayscale : JpegColourSpace::Rgb,
                            components));
  return stream;
}

// Quality 90 with lowBit left at 0, so the stored bits are the low bitsStored bits of each sample.
Bytes compress12(const Bytes& image, int width, int height, int bitsStored = 12) {
  Bytes stream;
  SetJpegImage12(width, height, image, bitsStored);
  EXPECT_TRUE(CompressJpeg12(stream, 90, true));
  return stream;
}

TEST(JpegTest, TinyGrayAndRgbImagesDecodeToTheirSize) {
  RecordingSink sink;
  // 4 x 2 is smaller than one 8 x 8 block, so the streams carry partial blocks.
  const Bytes gray = compress8(grayImage(4, 2), 4, 2, 1, 75);
  Bytes out(8);
  EXPECT_TRUE(DecodeJpeg8(gray, out, JpegColourSpace::Grayscale));

  const Bytes rgb = compress8(rgbImage(4, 2), 4, 2, 3, 75);
  // 4 * 2 pixels times 3 bytes each is 24.
  Bytes outRgb(24);
  EXPECT_TRUE(DecodeJpeg8(rgb, outRgb, JpegColourSpace::Rgb));
  EXPECT_TRUE(sink.texts.empty());
}

TEST(JpegTest, EightBitRoundTripsStayClose) {
  struct Case {
    const char* name;
    Bytes image;
    int components;
    JpegColourSpace coded;  // RGB is coded as YCbCr
    int tolerance;
  };
  const Case cases[] = {
      {"gray", grayImage(64, 48), 1, JpegColourSpace::Grayscale, 3},
      {"rgb", rgbImage(64, 48), 3, JpegColourSpace::YCbCr, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    const Bytes stream = compress8(c.image, 64, 48, c.components);
    JpegHeader header;
    ASSERT_TRUE(ReadJpegHeader(stream, header));
    EXPECT_EQ(header.width, 64);
    EXPECT_EQ(header.height, 48);
    EXPECT_EQ(header.components, c.components);
    // The header reports the coded space, so RGB input reads back as YCbCr.
    EXPECT_EQ(header.colourSpace, c.coded);
    EXPECT_EQ(header.precision, 8);
    Bytes out(c.image.size());
    ASSERT_TRUE(DecodeJpeg8(stream, out,
                            c.components == 1 ? JpegColourSpace::Grayscale : JpegColourSpace::Rgb));
    EXPECT_LE(maxDifference(c.image, out, 1), c.tolerance);
    EXPECT_TRUE(sink.texts.empty());
  }
  // A gray view of a colour stream: one byte per pixel.
  Bytes gray(64 * 48);
  // A colour stream decoded to one byte per pixel; only success is checked.
  EXPECT_TRUE(
      DecodeJpeg8(compress8(rgbImage(64, 48), 64, 48, 3), gray, JpegColourSpace::Grayscale));
}

// What YBR_FULL_422 promises: luminance sampled 2x1, both chroma components 1x1.
TEST(JpegTest, ColourStreamsHalveChromaHorizontallyOnly) {
  RecordingSink sink;
  const Bytes stream = compress8(rgbImage(16, 8), 16, 8, 3);
  // The SOF0 marker; forceBaseline is true, so a baseline frame header is expected.
  const Bytes sof = {0xFF, 0xC0};
  const auto at = std::search(stream.begin(), stream.end(), sof.begin(), sof.end());
  ASSERT_NE(at, stream.end());
  const size_t frame = static_cast<size_t>(at - stream.begin());
  ASSERT_GT(stream.size(), frame + 19);
  // Frame header layout: 2-byte length, precision, 2-byte height, 2-byte width, then the component
  // count at +9 and 3 bytes per component. Their sampling bytes fall at +11, +14 and +17.
  EXPECT_EQ(stream[frame + 9], 3);  // components
  // 0x21 is a horizontal factor of 2 and a vertical factor of 1 for luminance. The chroma
  // components at +14 and +17 are 0x11.
  EXPECT_EQ(stream[frame + 11], 0x21);
  EXPECT_EQ(stream[frame + 14], 0x11);
  EXPECT_EQ(stream[frame + 17], 0x11);
  EXPECT_STREQ(kJpegColourPhotometric, "YBR_FULL_422");
}

// A JFIF stream says it is YCbCr; a caller's "RGB" cannot override it.
TEST(JpegTest, CodedColourSpaceHintYieldsToTheJfifMarker) {
  RecordingSink sink;
  const Bytes stream = compress8(rgbImage(16, 8), 16, 8, 3);
  Bytes guessed(16 * 8 * 3);
  Bytes hinted(16 * 8 * 3);
  // Without a hint the coded space is left to the library. The hinted decode below must give
  // identical bytes.
  ASSERT_TRUE(DecodeJpeg8(stream, guessed, JpegColourSpace::Rgb));
  ASSERT_TRUE(DecodeJpeg8(stream, hinted, JpegColourSpace::Rgb, JpegColourSpace::Rgb));
  EXPECT_EQ(hinted, guessed);
}

TEST(JpegTest, TwelveBitRoundTripStaysInRange) {
  RecordingSink sink;
  const Bytes image = twelveBitImage(64, 32);
  const Bytes stream = compress12(image, 64, 32);
  Bytes out(image.size());
  ASSERT_TRUE(DecodeJpeg12(stream, out));
  // Every decoded sample fits in 12 bits.
  for (size_t i = 0; i < out.size(); i += 2) ASSERT_LE(out[i] | out[i + 1] << 8, 4095);
  EXPECT_LE(maxDifference(image, out, 2), 8);
  EXPECT_TRUE(sink.texts.empty());
}

TEST(JpegTest, TwelveBitCompressionMasksToBitsStored) {
  RecordingSink sink;
  // Bits above bit 11 set (an overlay bit, or a signed value's sign extension) are dropped.
  const Bytes dirty = twelveBitImage(32, 16, 0xF000);
  const Bytes clean = twelveBitImage(32, 16);
  Bytes fromDirty(clean.size());
  Bytes fromClean(clean.size());
  ASSERT_TRUE(DecodeJpeg12(compress12(dirty, 32, 16), fromDirty));
  ASSERT_TRUE(DecodeJpeg12(compress12(clean, 32, 16), fromClean));
  // Byte-for-byte equal output shows the extra bits never reached the encoder.
  EXPECT_EQ(fromDirty, fromClean);

  // Ten bits stored: nothing above 1023 reaches the encoder.
  Bytes tenBit(clean.size());
  ASSERT_TRUE(DecodeJpeg12(compress12(clean, 32, 16, 10), tenBit));
  // Ten bits stored masks with 0x3FF, so the ramp tops out at 1023. The extra 8 allows for
  // compression error.
  for (size_t i = 0; i < tenBit.size(); i += 2) ASSERT_LE(tenBit[i] | tenBit[i + 1] << 8, 1023 + 8);

  Bytes stream;
  // 13 bits stored is above the 12-bit limit and must fail.
  SetJpegImage12(32, 16, clean, 13);
  EXPECT_FALSE(CompressJpeg12(stream, 90, true));
}

TEST(JpegTest, StreamsLongerThanOneBufferAreWhole) {
  RecordingSink sink;
  const Bytes image = grayImage(256, 256, 40);
  const Bytes stream = compress8(image, 256, 256, 1, 95);
  // More than 12288 bytes of stream; the high quality and noise make it this large.
  ASSERT_GT(stream.size(), 3u * 4096);
  EXPECT_EQ(stream[0], 0xFF);
  EXPECT_EQ(stream[1], 0xD8);
  // The end-of-image marker is present, so the stream is whole through its last bytes.
  EXPECT_EQ(stream[stream.size() - 2], 0xFF);
  EXPECT_EQ(stream[stream.size() - 1], 0xD9);
  Bytes out(image.size());
  ASSERT_TRUE(DecodeJpeg8(stream, out, JpegColourSpace::Grayscale));
  EXPECT_LE(meanDifference(image, out), 2.0);
}

TEST(JpegTest, CompressorRejectsBadImages) {
  RecordingSink sink;
  // Starts non-empty so the check at the end shows failed calls clear it.
  Bytes stream = {1, 2, 3};
  const Bytes image = grayImage(8, 8);
  SetJpegImage8(8, 8, image);
  // 64 samples against the 192 that Rgb with 3 components needs.
  EXPECT_FALSE(CompressJpeg8(stream, 75, true, JpegColourSpace::Rgb, 3));  // too few samples
  // Grayscale with 3 components is not an accepted pairing.
  EXPECT_FALSE(CompressJpeg8(stream, 75, true, JpegColourSpace::Grayscale, 3));
  // A zero width fails even though enough samples are present.
  SetJpegImage8(0, 8, image);
  EXPECT_FALSE(CompressJpeg8(stream, 75, true, JpegColourSpace::Grayscale, 1));
  EXPECT_TRUE(stream.empty());
}

TEST(JpegTest, EmptyInputShowsTheLibraryMessage) {
  struct Case {
    const char* name;
    // Captureless lambdas convert to this plain function pointer.
    bool (*decode)(std::span<const uint8_t>);
    const char* error;
  };
  const Case cases[] = {
      {"DecodeJpeg8",
       [](std::span<const uint8_t> s) {
         Bytes out(4);
         return DecodeJpeg8(s, out, JpegColourSpace::Grayscale).ok();
       },
       kJpeg8LibError},
      {"DecodeJpeg12",
       [](std::span<const uint8_t> s) {
         Bytes out(4);
         return DecodeJpeg12(s, out).ok();
       },
       kJpeg12LibError},
      {"ReadJpegHeader",
       [](std::span<const uint8_t> s) {
         JpegHeader h;
         return ReadJpegHeader(s, h).ok();
       },
       kJpeg8LibError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    EXPECT_FALSE(c.decode({}));
    // Exactly one message per call: the library's text, shown once.
    EXPECT_EQ(sink.texts, std::vector<std::string>{"Empty input file"});
  }
  Bytes out(4);
  // The status message is the decoder's own error string, separate from what the sink shows.
  EXPECT_EQ(DecodeJpeg8({}, out, JpegColourSpace::Grayscale).message(), kJpeg8LibError);
  EXPECT_EQ(DecodeJpeg12({}, out).message(), kJpeg12LibError);
}

TEST(JpegTest, TruncatedStreamWarnsOnceAndIsCorrupt) {
  const Bytes image = grayImage(128, 128, 30);
  const Bytes image12 = twelveBitImage(128, 128);
  Bytes stream8 = compress8(image, 128, 128, 1);
  Bytes stream12 = compress12(image12, 128, 128);
  // Cutting each stream in half leaves the end-of-image marker missing.
  stream8.resize(stream8.size() / 2);
  stream12.resize(stream12.size() / 2);
  {
    RecordingSink sink;
    Bytes out(image.size());
    EXPECT_FALSE(DecodeJpeg8(stream8, out, JpegColourSpace::Grayscale));
    // One warning, and the decode still fails as corrupt.
    EXPECT_EQ(sink.texts, std::vector<std::string>{"Premature end of JPEG file"});
    // The rows before the cut are decoded.
    EXPECT_LE(meanDifference(Bytes(image.begin(), image.begin() + 128 * 16),
                             Bytes(out.begin(), out.begin() + 128 * 16)),
              5.0);
  }
  {
    RecordingSink sink;
    Bytes out(image12.size());
    EXPECT_FALSE(DecodeJpeg12(stream12, out));
    EXPECT_EQ(sink.texts, std::vector<std::string>{"Premature end of JPEG file"});
  }
}

TEST(JpegTest, CrossPrecisionStreamsFailWithThePrecisionError) {
  const Bytes stream8 = compress8(grayImage(16, 8), 16, 8, 1);
  const Bytes stream12 = compress12(twelveBitImage(16, 8), 16, 8);
  {
    RecordingSink sink;
    Bytes out(16 * 8);
    // The 8-bit build meets a precision-12 frame header and refuses it.
    EXPECT_FALSE(DecodeJpeg8(stream12, out, JpegColourSpace::Grayscale));
    EXPECT_EQ(sink.texts, std::vector<std::string>{"Unsupported JPEG data precision 12"});
  }
  {
    RecordingSink sink;
    Bytes out(16 * 8 * 2);
    EXPECT_FALSE(DecodeJpeg12(stream8, out));
    EXPECT_EQ(sink.texts, std::vector<std::string>{"Unsupported JPEG data precision 8"});
  }
  {
    // The loader relies on the header of a 12-bit stream even though the 8-bit reader fails.
    RecordingSink sink;
    JpegHeader header;
    EXPECT_FALSE(ReadJpegHeader(stream12, header));
    EXPECT_EQ(sink.texts, std::vector<std::string>{"Unsupported JPEG data precision 12"});
    // The size and precision come from the frame header read before the failure.
    EXPECT_EQ(header.width, 16);
    EXPECT_EQ(header.height, 8);
    EXPECT_EQ(header.components, 1);
    EXPECT_EQ(header.precision, 12);
  }
}

TEST(JpegTest, DestinationMustMatchTheDecodedSize) {
  RecordingSink sink;
  const Bytes stream8 = compress8(grayImage(16, 8), 16, 8, 1);
  const Bytes stream12 = compress12(twelveBitImage(16, 8), 16, 8);
  // Too small, one byte short, one byte long and three times too large: each must fail.
  for (size_t size : {size_t{0}, size_t{16 * 8 - 1}, size_t{16 * 8 + 1}, size_t{16 * 8 * 3}}) {
    SCOPED_TRACE(size);
    Bytes out(size, 0xEE);
    EXPECT_FALSE(DecodeJpeg8(stream8, out, JpegColourSpace::Grayscale));
    // The fill byte 0xEE survives unchanged, so nothing was written into a mismatched destination.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xEE; }));
  }
  Bytes small(16 * 8);  // 8 bits allocated for 12-bit data
  // 16 * 8 bytes is half the 256 that 2-byte samples need.
  EXPECT_FALSE(DecodeJpeg12(stream12, small));
  // A size mismatch fails without any library message.
  EXPECT_TRUE(sink.texts.empty());
}

// Corrupted bytes anywhere in a stream: a failure or a decoded frame, never a crash.
TEST(JpegTest, CorruptedStreamsNeverCrash) {
  RecordingSink sink;
  const Bytes stream8 = compress8(grayImage(32, 32, 20), 32, 32, 1);
  const Bytes stream12 = compress12(twelveBitImage(32, 32), 32, 32);
  // Fixed seed 99, so any crash reproduces with the same bytes.
  std::mt19937 random(99);
  for (int trial = 0; trial < 200; ++trial) {
    Bytes s8 = stream8;
    Bytes s12 = stream12;
    for (int k = 0; k < 4; ++k) {
      // Four random positions in each stream are overwritten per trial.
      s8[random() % s8.size()] = static_cast<uint8_t>(random());
      s12[random() % s12.size()] = static_cast<uint8_t>(random());
    }
    // Outputs are sized correctly, so failures come from the corruption and not from the size
    // check.
    Bytes out8(32 * 32);
    Bytes out12(32 * 32 * 2);
    (void)DecodeJpeg8(s8, out8, JpegColourSpace::Grayscale);
    (void)DecodeJpeg12(s12, out12);
    JpegHeader header;
    (void)ReadJpegHeader(s8, header);
  }
}

}  // namespace
}  // namespace velmora::dicom
