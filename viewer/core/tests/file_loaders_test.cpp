// BMP, JPEG and raw files and buffers as the control's image.

#include <gtest/gtest.h>

#include "dicom/codec/jpeg_codec.h"
#include "loader_fixtures.h"
#include "testing/recording_message_sink.h"
#include "viewer/core/bmp_file.h"
#include "viewer/core/frame_loader.h"
#include "viewer/core/raw_frames.h"

namespace velmora::viewer {
namespace {

using namespace testing;
using platform::RecordingMessageSink;
using platform::ScopedMessageSink;

// A BMP file: 14-byte file header, a BITMAPINFOHEADER (or the 12-byte core header), a palette of
// `paletteEntries`, then `rows` as stored (each already padded as the test wants).
Bytes bmp(int width, int height, int bits, const std::vector<Bytes>& rows, uint32_t compression = 0,
          bool coreHeader = false, int paletteEntries = -1) {
  // With no palette size given, 8-bit files get a full 256-entry palette and other depths none.
  // The same count goes into the header's colour-count field, so a short palette, as in the case
  // declaring 2 entries, still places the pixels right after it.
  if (paletteEntries < 0) paletteEntries = bits == 8 ? 256 : 0;
  Bytes info;
  if (coreHeader) {
    // The 12-byte core header stores width and height as 16-bit fields and has no compression or
    // colour-count field.
    info = cat({u32(12), u16(uint16_t(width)), u16(uint16_t(height)), u16(1), u16(uint16_t(bits))});
  } else {
    // In the 40-byte header, a negative height such as -2 is written as its two's complement,
    // which marks a top-down file. It is followed by planes 1, the bit depth, the compression
    // code, an image size of 0, two resolutions, the colour count and 0 important colours.
    info = cat({u32(40), u32(uint32_t(width)), u32(uint32_t(height)), u16(1), u16(uint16_t(bits)),
                u32(compression), u32(0), u32(2835), u32(2835), u32(uint32_t(paletteEntries)),
                u32(0)});
  }
  Bytes palette;
  for (int i = 0; i < paletteEntries; ++i)
    palette.insert(palette.end(), {uint8_t(255 - i), 0, uint8_t(i), 0});
  Bytes pixels;
  // Rows are joined exactly as given, so each case controls padding and truncation itself.
  for (const Bytes& r : rows) pixels = cat({pixels, r});
  // Pixels start right after the headers and the palette: for an 8-bit file with the 40-byte
  // header this is 14 + 40 + 1024 = 1078.
  const uint32_t offset = uint32_t(14 + info.size() + palette.size());
  return cat({Bytes{'B', 'M'}, u32(uint32_t(offset + pixels.size())), u32(0), u32(offset), info,
              palette, pixels});
}

// When `loads` is false, `frame` and `samples` are unused.
struct BmpCase {
  const char* name;
  Bytes file;
  bool loads;
  Bytes frame;
  int samples;
};

TEST(FileLoaders, BmpFiles) {
  // Stored rows are padded to 4 bytes and the bottom row comes first. In the 8-bit 3x2 case, the
  // stored rows {4,5,6,0} and {1,2,3,0} give the top-first frame 1..6. In the 24-bit case, stored
  // B,G,R triples such as 3,2,1 come out as R,G,B 1,2,3. A short last row is accepted, but a row
  // cut inside its pixels is refused.
  const std::vector<BmpCase> cases = {
      // Rows are stored bottom-up; the palette is ignored.
      {"8-bit palette indices as gray", bmp(3, 2, 8, {Bytes{4, 5, 6, 0}, Bytes{1, 2, 3, 0}}), true,
       Bytes{1, 2, 3, 4, 5, 6}, 1},
      {"24-bit B, G, R rows",
       bmp(2, 2, 24, {Bytes{3, 2, 1, 6, 5, 4, 0, 0}, Bytes{9, 8, 7, 12, 11, 10, 0, 0}}), true,
       Bytes{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}, 3},
      {"top-down 8-bit", bmp(3, -2, 8, {Bytes{1, 2, 3, 0}, Bytes{4, 5, 6, 0}}), true,
       Bytes{1, 2, 3, 4, 5, 6}, 1},
      {"core header", bmp(1, 1, 24, {Bytes{3, 2, 1}}, 0, true), true, Bytes{1, 2, 3}, 3},
      {"last row without padding", bmp(3, 2, 8, {Bytes{4, 5, 6, 0}, Bytes{1, 2, 3}}), true,
       Bytes{1, 2, 3, 4, 5, 6}, 1},
      {"short palette", bmp(3, 1, 8, {Bytes{7, 8, 9, 0}}, 0, false, 2), true, Bytes{7, 8, 9}, 1},
      {"32-bit refused", bmp(1, 1, 32, {Bytes{1, 2, 3, 4}}), false, {}, 0},
      {"4-bit refused", bmp(2, 1, 4, {Bytes{0x12, 0, 0, 0}}), false, {}, 0},
      {"RLE8 refused", bmp(2, 1, 8, {Bytes{2, 7, 0, 1}}, 1), false, {}, 0},
      {"pixel rows cut short", bmp(3, 2, 8, {Bytes{4, 5, 6, 0}, Bytes{1, 2}}), false, {}, 0},
      {"width 0", bmp(0, 2, 8, {}), false, {}, 0},
      {"width above 65535", bmp(65536, 1, 8, {Bytes(65536, 1)}), false, {}, 0},
      {"header cut short",
       Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1},
       false,
       {},
       0},
      {"only the signature", Bytes{'B', 'M'}, false, {}, 0},
  };
  ScratchDir dir;
  RecordingMessageSink sink;
  // All messages go to `sink`, so the final check proves that no case, loaded or refused, shows a
  // message.
  ScopedMessageSink scoped(sink);
  for (const BmpCase& c : cases) {
    SCOPED_TRACE(c.name);
    ImageState image;
    // Each case rewrites the same file, and the loader picks the format from its content.
    const LoadOutcome outcome = LoadImageFile(image, dir.write("f.bmp", c.file));
    if (!c.loads) {
      // A refused file leaves a fresh image with no kind and no pixel pointer.
      EXPECT_EQ(outcome.Res, -1);
      EXPECT_FALSE(outcome.display);
      EXPECT_EQ(image.ImageKind, kNoImage);
      EXPECT_EQ(image.Pixels(), nullptr);
      continue;
    }
    ASSERT_EQ(outcome.Res, 0) << outcome.message;
    EXPECT_TRUE(outcome.display);
    EXPECT_EQ(image.ImageKind, kBmpImage);
    // BMP frames get transfer syntax code 1, the same code the raw loaders record.
    EXPECT_EQ(image.Core.TransferSyntax, 1);
    EXPECT_EQ(image.Fields.SamplesPerPixel, c.samples);
    EXPECT_EQ(image.Fields.Photometric, c.samples == 1 ? u"MONOCHROME2" : u"RGB");
    EXPECT_EQ(image.Fields.BitsAllocated, 8);
    EXPECT_EQ(image.Fields.BitsStored, 8);
    EXPECT_EQ(image.Fields.HighBit, 7);
    // 8-bit BMPs always get the full 0..255 window: width 256, centre 127.
    EXPECT_EQ(image.Fields.WindowWidth, 256.0);
    EXPECT_EQ(image.Fields.WindowCenter, 127.0);
    EXPECT_EQ(image.Fields.NumberOfFrames, 1);
    ASSERT_EQ(image.frameCount(), 1);
    EXPECT_EQ(image.Core.FrameList[0], c.frame);
    // SetupImageWindow returns 1 for one sample per pixel and 2 for RGB.
    EXPECT_EQ(SetupImageWindow(image), c.samples == 1 ? 1 : 2);
  }
  EXPECT_TRUE(sink.messages().empty());
}

TEST(FileLoaders, JpegFiles) {
  ScratchDir dir;
  RecordingMessageSink sink;
  ScopedMessageSink scoped(sink);
  Bytes samples12;
  // Sixty-four 12-bit samples, low byte first, rising by 60 from 0 to 3780, which stays within
  // 4095.
  for (int i = 0; i < 64; ++i)
    samples12.insert(samples12.end(), {uint8_t(i * 60), uint8_t((i * 60) >> 8)});
  Bytes jpeg12;
  // The image must be set before CompressJpeg12 is called, because the compressor takes no pixel
  // argument.
  dicom::SetJpegImage12(8, 8, samples12);
  ASSERT_TRUE(dicom::CompressJpeg12(jpeg12, 100, true).ok());
  // A flat 16-wide, 8-high gray picture of value 90, which the case table expects as 8 rows by 16
  // columns.
  const Bytes gray = jpeg8(Bytes(16 * 8, 90), 16, 8, false, 95);
  Bytes cut = jpeg8(
      [] {
        // A busy pattern; after halving, the headers survive, since the case still expects 64 rows
        // and 64 columns from it.
        Bytes noisy(64 * 64);
        for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = uint8_t(i * 37 + (i >> 3));
        return noisy;
      }(),
      64, 64, false, 95);
  cut.resize(cut.size() / 2);

  struct Case {
    const char* name;
    Bytes file;
    int res;
    bool display;
    int samples, bits, stored;
    uint16_t rows, columns;
  } cases[] = {
      {"8-bit gray", gray, 0, true, 1, 8, 8, 8, 16},
      {"8-bit RGB", jpeg8(Bytes(4 * 4 * 3, 60), 4, 4, true, 95), 0, true, 3, 8, 8, 4, 4},
      {"12-bit gray", jpeg12, 0, true, 1, 16, 12, 8, 8},
      {"cut in the middle: the frame is kept and shown", cut, -1, true, 1, 8, 8, 64, 64},
      {"only the JFIF marker", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10}, -1, false, 1, 0, 0, 0, 0},
  };
  // Every case starts FF D8 FF E0, because only that fourth byte makes the loader treat a file as
  // JPEG; E1 is taken as DICOM.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the sink per case keeps the 12-bit check limited to messages from its own load.
    sink.clear();
    ASSERT_GE(c.file.size(), 4u);
    ASSERT_EQ(c.file[3], 0xE0);
    ImageState image;
    const LoadOutcome outcome = LoadImageFile(image, dir.write("f.jpg", c.file));
    EXPECT_EQ(outcome.Res, c.res) << outcome.message;
    EXPECT_EQ(outcome.display, c.display);
    // A file holding only the marker gives no image at all, unlike the truncated file, whose
    // partial frame is still shown.
    if (!c.display) {
      EXPECT_EQ(image.ImageKind, kNoImage);
      continue;
    }
    EXPECT_EQ(image.ImageKind, kJpegFileImage);
    EXPECT_EQ(image.Fields.SamplesPerPixel, c.samples);
    // 12-bit JPEG samples are held in 16 allocated bits with 12 stored; 8-bit files keep 8 and 8.
    EXPECT_EQ(image.Fields.BitsAllocated, c.bits);
    EXPECT_EQ(image.Fields.BitsStored, c.stored);
    EXPECT_EQ(image.Fields.HighBit, c.stored - 1);
    EXPECT_EQ(image.Fields.Rows, c.rows);
    EXPECT_EQ(image.Fields.Columns, c.columns);
    ASSERT_EQ(image.frameCount(), 1);
    // The single frame is exactly one frame's worth of bytes, whatever the decoder produced.
    EXPECT_EQ(image.Core.FrameList[0].size(), image.Fields.frameBytes());
    if (c.bits == 16) {
      // No window from the file: the pixel range gives it.
      EXPECT_EQ(image.Fields.WindowWidth, 0.0);
      EXPECT_NEAR(image.Fields.SmallestPixel, 0, 2);
      // The largest sample written was 63 * 60 = 3780; a tolerance of 2 levels allows for coding
      // error.
      EXPECT_NEAR(image.Fields.LargestPixel, 63 * 60, 2);
      EXPECT_TRUE(sink.messages().empty());  // no precision message from the 8-bit library
    } else {
      // 8-bit JPEG files get the fixed 256-wide window, as BMP files do.
      EXPECT_EQ(image.Fields.WindowWidth, 256.0);
    }
    if (c.file == gray) {
      // Lossy coding of a flat picture may move each value by at most one level.
      for (uint8_t v : image.Core.FrameList[0]) ASSERT_NEAR(v, 90, 1);
    }
  }
}

// A raw load and its fields, frame and display result.
struct RawCase {
  const char* name;
  Bytes data;  // file content or buffer
  // Used only by LoadRawFile; buffer loads ignore it.
  int64_t offset;
  // Positionally: width, height, bits per pixel, bits stored, byte order code and planar
  // configuration.
  RawFrameArgs args;
  // Whether the load replaced the image state. Refused arguments leave the previous image in
  // place.
  bool changed;
  bool display;
  Bytes frame;
  int window;  // SetupImageWindow
  // Expected LargestPixel: 2^bitsStored - 1 for 16-bit samples (12 stored gives 4095, 0 stored
  // gives 0), and -1 for 8- and 24-bit images.
  int32_t largest;
};

// Checks shared by file and buffer loads. A raw image takes its dimensions and depth straight from
// the arguments and carries no DICOM data set.
void expectRawImage(const ImageState& image, const RawCase& c, int32_t kind) {
  EXPECT_EQ(image.ImageKind, kind);
  EXPECT_EQ(image.Fields.Rows, c.args.RawHeight);
  EXPECT_EQ(image.Fields.Columns, c.args.RawWidth);
  EXPECT_EQ(image.Fields.BitsStored, c.args.BitsStored);
  EXPECT_EQ(image.Fields.HighBit, c.args.BitsStored - 1);
  EXPECT_EQ(image.Fields.PlanarConfiguration, c.args.PlanarConfiguration);
  EXPECT_EQ(image.Fields.LargestPixel, c.largest);
  EXPECT_EQ(image.Core.TransferSyntax, 1);
  EXPECT_EQ(image.Core.TransferSyntaxUID, "1.2.840.10008.1.2");
  // Raw images have no parsed data set.
  EXPECT_FALSE(image.Core.DataSet);
  ASSERT_EQ(image.frameCount(), 1);
  EXPECT_EQ(image.Core.FrameList[0], c.frame);
}

TEST(FileLoaders, RawFiles) {
  const Bytes header{0xAA, 0xBB};
  // Worked cases: byte order 1 swaps each pair, so 0F FF becomes FF 0F. Planar 1 splits {1..6}
  // into R {1,2}, G {3,4} and B {5,6}, then interleaves them to 1,3,5,2,4,6. Reading from offset 1
  // of {9,8,7} gives 8,7 followed by zero fill. A negative offset clears the image instead of
  // leaving it untouched.
  const std::vector<RawCase> cases = {
      {"8-bit gray",
       Bytes{1, 2, 3, 4},
       0,
       {2, 2, 8, 8, 0, 0},
       true,
       true,
       Bytes{1, 2, 3, 4},
       1,
       -1},
      {"16-bit from an offset, byte order 1 swaps",
       cat({header, Bytes{0x0F, 0xFF, 0x00, 0x01}}),
       2,
       {2, 1, 16, 12, 1, 0},
       true,
       true,
       Bytes{0xFF, 0x0F, 0x01, 0x00},
       1,
       4095},
      {"16-bit byte order 2 does not swap",
       Bytes{0x0F, 0xFF},
       0,
       {1, 1, 16, 16, 2, 0},
       true,
       true,
       Bytes{0x0F, 0xFF},
       1,
       65535},
      {"24-bit planar 1 interleaves",
       Bytes{1, 2, 3, 4, 5, 6},
       0,
       {2, 1, 24, 8, 0, 1},
       true,
       true,
       Bytes{1, 3, 5, 2, 4, 6},
       2,
       -1},
      {"24-bit planar 2 stays",
       Bytes{1, 2, 3, 4, 5, 6},
       0,
       {2, 1, 24, 8, 0, 2},
       true,
       true,
       Bytes{1, 2, 3, 4, 5, 6},
       2,
       -1},
      {"a short file leaves the rest zero",
       Bytes{9, 8, 7},
       1,
       {2, 2, 8, 8, 0, 0},
       true,
       true,
       Bytes{8, 7, 0, 0},
       1,
       -1},
      {"an offset past the end gives zeros",
       Bytes{9},
       100,
       {1, 2, 8, 8, 0, 0},
       true,
       true,
       Bytes{0, 0},
       1,
       -1},
      {"negative offset fails", Bytes{9}, -1, {1, 1, 8, 8, 0, 0}, true, false, {}, 0, 0},
      {"32 bits per pixel refused", Bytes(16, 1), 0, {2, 2, 32, 32, 0, 0}, false, false, {}, 0, 0},
      {"width 0 refused", Bytes(16, 1), 0, {0, 2, 8, 8, 0, 0}, false, false, {}, 0, 0},
      {"height above 65535 refused",
       Bytes(16, 1),
       0,
       {1, 65536, 8, 8, 0, 0},
       false,
       false,
       {},
       0,
       0},
  };
  ScratchDir dir;
  for (const RawCase& c : cases) {
    SCOPED_TRACE(c.name);
    ImageState image;
    // A 1x1 BMP is loaded first, so refused raw loads can be shown to keep it.
    ASSERT_EQ(LoadImageFile(image, dir.write("prev.bmp", bmp(1, 1, 8, {Bytes{5, 0, 0, 0}}))).Res,
              0);
    const LoadOutcome outcome = LoadRawFile(image, dir.write("raw.bin", c.data), c.offset, c.args);
    EXPECT_EQ(outcome.changed, c.changed);
    EXPECT_EQ(outcome.display, c.display);
    if (!c.changed) {
      // Refused arguments are detected before the current image is touched.
      EXPECT_EQ(image.ImageKind, kBmpImage);  // the current image is untouched
      EXPECT_EQ(image.frameCount(), 1);
      continue;
    }
    if (!c.display) {
      // A failed read after the arguments were accepted still resets the image.
      EXPECT_EQ(image.ImageKind, kNoImage);
      EXPECT_EQ(image.Pixels(), nullptr);
      continue;
    }
    EXPECT_TRUE(outcome.resultFromDisplay);
    expectRawImage(image, c, kRawFileImage);
    EXPECT_EQ(SetupImageWindow(image), c.window);
  }
  ImageState image;
  // A missing file counts as a change with nothing to display, as the negative offset does.
  const LoadOutcome missing = LoadRawFile(image, dir.path("missing.raw"), 0, {2, 2, 8, 8, 0, 0});
  EXPECT_TRUE(missing.changed);
  EXPECT_FALSE(missing.display);
  EXPECT_EQ(missing.Res, -1);
}

TEST(FileLoaders, RawBuffers) {
  // Buffers differ from files. Byte order 2 swaps here, while it does not swap for files. 24-bit
  // data is always gathered from three planes, although PlanarConfiguration still records the
  // argument. A buffer shorter than width x height x bytes per pixel is refused rather than
  // zero-filled, and bytes past the frame are dropped.
  const std::vector<RawCase> cases = {
      {"8-bit copied as it is",
       Bytes{1, 2, 3, 4, 99},
       0,
       {2, 2, 8, 8, 0, 0},
       true,
       true,
       Bytes{1, 2, 3, 4},
       1,
       -1},
      {"16-bit byte order 2 swaps",
       Bytes{0x0F, 0xFF},
       0,
       {1, 1, 16, 12, 2, 0},
       true,
       true,
       Bytes{0xFF, 0x0F},
       1,
       4095},
      {"24-bit any planar value gathers three planes",
       Bytes{1, 2, 3, 4, 5, 6},
       0,
       {2, 1, 24, 8, 0, 2},
       true,
       true,
       Bytes{1, 3, 5, 2, 4, 6},
       2,
       -1},
      {"a buffer shorter than the frame is refused",
       Bytes{1, 2, 3},
       0,
       {2, 2, 8, 8, 0, 0},
       false,
       false,
       {},
       0,
       0},
      {"24 bits per pixel needs three bytes a pixel",
       Bytes{1, 2, 3, 4, 5},
       0,
       {2, 1, 24, 8, 0, 0},
       false,
       false,
       {},
       0,
       0},
      {"16 bits per pixel with bits stored 0",
       Bytes{1, 2},
       0,
       {1, 1, 16, 0, 0, 0},
       true,
       true,
       Bytes{1, 2},
       1,
       0},
  };
  for (const RawCase& c : cases) {
    SCOPED_TRACE(c.name);
    ImageState image;
    // A preset kind makes it visible whether a refused buffer leaves the image alone.
    image.ImageKind = kBmpImage;
    const LoadOutcome outcome = LoadRawBuff(image, c.data, c.args);
    EXPECT_EQ(outcome.changed, c.changed);
    EXPECT_EQ(outcome.display, c.display);
    if (!c.changed) {
      EXPECT_EQ(image.ImageKind, kBmpImage);
      continue;
    }
    expectRawImage(image, c, kRawBufferImage);
    EXPECT_EQ(SetupImageWindow(image), c.window);
  }
}

TEST(FileLoaders, RawTwelveBitWindow) {
  ImageState image;
  const Bytes pixels(8, 0);
  // Eight zero bytes are exactly one 2x2 frame of 16-bit samples.
  ASSERT_TRUE(LoadRawBuff(image, pixels, {2, 2, 16, 12, 0, 0}).display);
  ASSERT_EQ(SetupImageWindow(image), 1);
  // The window comes from the stored range 0..4095 rather than from the all-zero pixels: width
  // 4095, centre 4095 / 2.
  EXPECT_DOUBLE_EQ(image.Fields.WindowWidth, 4095.0);
  EXPECT_DOUBLE_EQ(image.Fields.WindowCenter, 2047.5);
}

TEST(FileLoaders, ReadBmpExplainsRefusals) {
  std::string message;
  // ReadBmp writes its reason for refusing into the message. A wrong signature is named before any
  // header field is checked.
  EXPECT_FALSE(ReadBmp(bmp(1, 1, 32, {Bytes{1, 2, 3, 4}}), &message));
  EXPECT_EQ(message, "BMP pixel format is not 8 or 24 bits.");
  EXPECT_FALSE(ReadBmp(Bytes{'X', 'M'}, &message));
  EXPECT_EQ(message, "Not a BMP file.");
}

}  // namespace
}  // namespace velmora::viewer
