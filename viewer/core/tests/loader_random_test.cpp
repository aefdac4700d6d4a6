// Seeded random damage to valid inputs: the parsers never read outside their input, and a load
// that succeeds leaves frames of the image's size.

#include <gtest/gtest.h>

#include <random>

#include "dicom/codec/dicom_rle.h"
#include "dicom/codec/jpeg_codec.h"
#include "loader_fixtures.h"
#include "testing/recording_message_sink.h"
#include "viewer/core/bmp_file.h"
#include "viewer/core/jpeg_frame.h"

namespace velmora::viewer {
namespace {

using namespace testing;

// Copies of `base` with a few bytes changed, and some cut short.
std::vector<Bytes> damaged(const Bytes& base, unsigned seed, int count) {
  // A fixed seed gives the same damaged copies on every run, so a failure can be reproduced.
  std::mt19937 random(seed);
  std::vector<Bytes> out;
  for (int i = 0; i < count; ++i) {
    Bytes copy = base;
    // Between 1 and 4 bytes are overwritten, and the same position may be hit more than once.
    const int changes = 1 + int(random() % 4);
    for (int c = 0; c < changes && !copy.empty(); ++c)
      copy[random() % copy.size()] = uint8_t(random());
    // About one copy in four is cut to a random length from 0 up to its full size, so it may end
    // up empty.
    if (random() % 4 == 0) copy.resize(random() % (copy.size() + 1));
    out.push_back(std::move(copy));
  }
  return out;
}

TEST(LoaderRandom, BmpAndJpegHeaders) {
  // A 14-byte file header and a 40-byte info header for a 2 x 2 image at 24 bits. Each 6-byte row
  // is padded to 8, which gives 16 pixel bytes.
  Bytes bmp = cat({Bytes{'B', 'M'}, u32(54 + 8), u32(0), u32(54), u32(40), u32(2), u32(2), u16(1),
                   u16(24), u32(0), u32(0), u32(0), u32(0), u32(0), u32(0),
                   Bytes{1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}});
  ASSERT_TRUE(ReadBmp(bmp));
  for (const Bytes& b : damaged(bmp, 7, 2000)) {
    if (auto image = ReadBmp(b)) {
      // Whatever header survives the damage, an accepted image's pixel buffer must match width x
      // height x bytes per pixel.
      ASSERT_EQ(image->pixels.size(),
                size_t(image->width) * size_t(image->height) * size_t(image->bitsPerPixel / 8));
    }
  }
  Bytes jpeg;
  const Bytes samples(16 * 16, 128);
  dicom::SetJpegImage8(16, 16, samples);
  ASSERT_TRUE(dicom::CompressJpeg8(jpeg, 90, true, dicom::JpegColourSpace::Grayscale, 1).ok());
  ASSERT_TRUE(ScanJpegFrameHeader(jpeg));
  // The result is ignored. Only scanning the damaged streams is exercised.
  for (const Bytes& b : damaged(jpeg, 11, 2000)) (void)ScanJpegFrameHeader(b);
}

TEST(LoaderRandom, EncapsulatedDicomFiles) {
  // Collects the loader's messages while the test runs.
  platform::RecordingMessageSink sink;
  platform::ScopedMessageSink scoped(sink);
  ImageSpec s;
  // The comma operator sets all three fields in one statement.
  s.rows = 4, s.columns = 4, s.frames = "2";
  Bytes frame(16);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 15);
  Bytes rle;
  ASSERT_TRUE(dicom::EncodeRle(frame, rle, 4, 8, 4).ok());
  Bytes jpeg;
  dicom::SetJpegImage8(4, 4, frame);
  ASSERT_TRUE(dicom::CompressJpeg8(jpeg, 90, true, dicom::JpegColourSpace::Grayscale, 1).ok());
  // Both files use the same 2-frame 4 x 4 spec: one with RLE fragments, one with baseline JPEG
  // fragments.
  const Bytes files[] = {encapsulatedFile("1.2.840.10008.1.2.5", s, {rle, rle}),
                         encapsulatedFile("1.2.840.10008.1.2.4.50", s, {jpeg, jpeg})};
  // The seed goes up once per file, so the two files are damaged differently.
  unsigned seed = 3;
  for (const Bytes& file : files) {
    for (const Bytes& b : damaged(file, seed++, 400)) {
      ImageState image;
      const LoadOutcome outcome = LoadDicomBytes(image, b);
      // Even when a load fails, every frame it kept must have the size the image's fields give.
      for (const auto& f : image.Core.FrameList) ASSERT_EQ(f.size(), image.Fields.frameBytes());
      if (outcome.display) {
        ASSERT_NE(image.Pixels(), nullptr);
      }
      (void)SelectFrame(image, 2);
    }
  }
}

}  // namespace
}  // namespace velmora::viewer
