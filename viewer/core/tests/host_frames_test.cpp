// Frames handed over by a host: appended from raw data, DIB rows and BMP files, and a DIB as
// the only frame. Appended frames read back through the data set equal the source, and the data
// set still saves as a file DCMTK reads.
#include "viewer/core/host_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "dicom/core/dcm_tags.h"
#include "loader_fixtures.h"
#include "tool_runner.h"
#include "viewer/core/bmp_file.h"
#include "viewer/core/dicom_save.h"
#include "viewer/core/frame_loader.h"
#include "viewer/core/raw_frames.h"
#include "viewer/core/view_host.h"

namespace velmora::viewer {
namespace {

using testing::ScratchDir;

// Rows of 5 pixels show DIB padding at every depth: 5, 10 and 15 bytes round up to strides of 8,
// 12 and 16.
constexpr int kWidth = 5;  // odd: DIB rows carry padding
constexpr int kHeight = 3;

// The picture every source form encodes: top-down, R, G, B, 16-bit little endian.
std::vector<std::uint8_t> sourceFrame(int bitsPerPixel, int seed) {
  // Sized from the whole bytes per pixel, 1, 2 or 3, so a 5×3 frame holds 15, 30 or 45 bytes.
  std::vector<std::uint8_t> f(std::size_t{kWidth} * kHeight * (bitsPerPixel / 8));
  for (std::size_t i = 0; i < f.size(); ++i)
    f[i] = static_cast<std::uint8_t>(i * 7 + seed * 31 + 1);
  return f;
}

// DIB rows of the frame: padded to 4 bytes, bottom-up unless topDown, pixels B, G, R.
std::vector<std::uint8_t> dibRows(const std::vector<std::uint8_t>& frame, int bits, bool topDown) {
  // The row is what the picture needs. The stride rounds it up to a multiple of 4, e.g. 15 →
  // (15+3)/4*4 = 16.
  const std::size_t row = std::size_t{kWidth} * (bits / 8);
  const std::size_t stride = (row + 3) / 4 * 4;
  // Padding bytes are 0xEE rather than zero, so a reader that copied padding into the frame would
  // not match the source.
  std::vector<std::uint8_t> out(stride * kHeight, 0xEE);
  for (int y = 0; y < kHeight; ++y) {
    // Bottom-up rows store picture row 0 last: with a height of 3, row y lands at memory row 2 −
    // y.
    const int memoryRow = topDown ? y : kHeight - 1 - y;
    for (std::size_t x = 0; x < row; ++x) {
      std::size_t src = row * y + x;
      // For 24 bits, each output byte takes the other end of the same source pixel, which turns
      // R,G,B into B,G,R: x = 3 gives 3 + 2 = 5, and x = 4 gives 3 + 1 = 4.
      if (bits == 24) src = row * y + (x / 3) * 3 + (2 - x % 3);
      out[stride * memoryRow + x] = frame[src];
    }
  }
  return out;
}

// Swaps each byte pair, turning little-endian 16-bit samples into big-endian ones. A lone trailing
// byte stays where it is.
std::vector<std::uint8_t> swapped16(std::vector<std::uint8_t> f) {
  for (std::size_t i = 0; i + 1 < f.size(); i += 2) std::swap(f[i], f[i + 1]);
  return f;
}

// Turns interleaved RGB into three planes: channel c of pixel i moves to c·n + i. With 15 pixels,
// G of pixel 2 goes to 17.
std::vector<std::uint8_t> planar(const std::vector<std::uint8_t>& f) {
  const std::size_t n = f.size() / 3;
  std::vector<std::uint8_t> out(f.size());
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t c = 0; c < 3; ++c) out[c * n + i] = f[3 * i + c];
  return out;
}

// A control's image with a data set: a raw frame loaded, then CreateDcmDataSet.
struct Image {
  // Member order matters: the controller is built on host, and the two references bind to members
  // of c, so they must follow it.
  FixedViewHost host;
  SorvaneController c{host};
  ImageState& image = c.image;
  dicom::DataSetAccess& access = c.access;

  // Loads the seed-0 frame first, in planar layout if asked, and windows it. Only then does it
  // create the data set, which the append functions need: with no data set they refuse.
  Image(int bits, int bitsStored = 8, int planarConfiguration = 0) {
    RawFrameArgs a;
    a.RawWidth = kWidth;
    a.RawHeight = kHeight;
    a.BitsPerpixel = bits;
    a.BitsStored = bitsStored;
    a.PlanarConfiguration = planarConfiguration;
    const std::vector<std::uint8_t> first = sourceFrame(bits, 0);
    std::vector<std::uint8_t> buffer = planarConfiguration ? planar(first) : first;
    EXPECT_EQ(LoadRawBuff(image, buffer, a).Res, 0);
    SetupImageWindow(image);
    access.CreateDcmDataSet();
  }

  // The pixel data value as the access members give it: every frame in order.
  std::vector<std::uint8_t> pixelData() {
    std::int32_t vl = 0;
    std::int32_t level = 0;
    std::u16string vr;
    access.FindByTag(static_cast<std::int32_t>(dicom::kPixelDataTag), vr, vl, level, 0);
    std::vector<std::uint8_t> value(static_cast<std::size_t>(vl));
    std::u16string ts;
    access.GetNowData(value, ts);
    return value;
  }

  // Returns the raw value bytes, padding included, so two frames read as "2 " with its even-length
  // blank. A negative FindByTag result yields "(none)".
  std::string numberOfFrames() {
    std::int32_t vl = 0;
    std::int32_t level = 0;
    std::u16string vr;
    if (access.FindByTag(0x00280008, vr, vl, level, 0) < 0) return "(none)";
    std::vector<std::uint8_t> value(static_cast<std::size_t>(vl));
    std::u16string ts;
    access.GetNowData(value, ts);
    return std::string(value.begin(), value.end());
  }

  // Saves with default arguments and only reports whether the save succeeded.
  bool save(const std::string& path) {
    return SaveAsDicom(c, path, dicom::SaveAsDicomArgs{}).succeeded();
  }
};

enum class Source { RawBuff, RawFile, Dib, Bmp };

// One append scenario. The image it appends to is built with the same bits per pixel, and planar
// only for the 24-bit raw cases.
struct AppendCase {
  const char* name;
  Source source;
  int bits;
  int byteOrder;   // raw: 1 big endian
  bool topDown;    // DIB: IsFlipV
  int planar = 0;  // the image's planar configuration (raw 24-bit)
};

const AppendCase kAppendCases[] = {
    {"raw buffer 8", Source::RawBuff, 8, 0, false},
    {"raw buffer 16 little", Source::RawBuff, 16, 0, false},
    {"raw buffer 16 big", Source::RawBuff, 16, 1, false},
    {"raw buffer 24", Source::RawBuff, 24, 0, false},
    {"raw buffer 24 planar", Source::RawBuff, 24, 0, false, 1},
    {"raw file 8", Source::RawFile, 8, 0, false},
    {"raw file 16 big", Source::RawFile, 16, 1, false},
    {"raw file 16 little", Source::RawFile, 16, 0, false},
    {"raw file 24 planar", Source::RawFile, 24, 0, false, 1},
    {"DIB 8 bottom-up", Source::Dib, 8, 0, false},
    {"DIB 8 top-down", Source::Dib, 8, 0, true},
    {"DIB 16 bottom-up", Source::Dib, 16, 0, false},
    {"DIB 24 bottom-up", Source::Dib, 24, 0, false},
    {"DIB 24 top-down", Source::Dib, 24, 0, true},
    {"BMP 8", Source::Bmp, 8, 0, false},
    {"BMP 24", Source::Bmp, 24, 0, false},
};

TEST(AppendFrames, ReadBackEqualsTheSource) {
  ScratchDir dir;
  for (const AppendCase& c : kAppendCases) {
    SCOPED_TRACE(c.name);
    // Bits stored of 12 for 16-bit and 8 otherwise, matching the raw args below, so the append is
    // not refused for a mismatch.
    Image img(c.bits, c.bits == 16 ? 12 : 8, c.planar);
    const auto& stored = img.image.Core.FrameList.at(0);
    // The first frame is copied now, so the later comparison does not go through a reference into
    // the list that the append changes.
    const std::vector<std::uint8_t> first(stored.begin(), stored.end());
    // Seed 1: the appended frame differs from the first in every byte.
    const std::vector<std::uint8_t> frame = sourceFrame(c.bits, 1);
    const std::int32_t vlBefore = static_cast<std::int32_t>(img.pixelData().size());

    RawFrameArgs raw;
    raw.RawWidth = kWidth;
    raw.RawHeight = kHeight;
    raw.BitsPerpixel = c.bits;
    raw.BitsStored = c.bits == 16 ? 12 : 8;
    raw.ByteOrder = c.byteOrder;
    std::vector<std::uint8_t> given = c.byteOrder ? swapped16(frame) : frame;
    if (c.planar) given = planar(frame);
    AppendOutcome out;
    switch (c.source) {
      case Source::RawBuff:
        out = addNewFrameFromRawBuff(img.image, img.access, given, raw);
        break;
      case Source::RawFile: {
        // Thirteen filler bytes, passed as the offset below, put the pixels at an odd file
        // position. For 16 bits this means samples do not start on an even byte.
        std::vector<std::uint8_t> file(13 + given.size(), 0x55);  // 13 bytes before the pixels
        std::copy(given.begin(), given.end(), file.begin() + 13);
        const std::string path = dir.write("frame.raw", file);
        out = addNewFrameFromRawFile(img.image, img.access, path, 13, raw);
        break;
      }
      case Source::Dib: {
        // Width, height, bits, bits stored and row order, in that order.
        const DibFrameArgs d{kWidth, kHeight, c.bits, raw.BitsStored, c.topDown};
        out = addNewFrameFromDibBuff(img.image, img.access, dibRows(frame, c.bits, c.topDown), d);
        break;
      }
      case Source::Bmp: {
        std::vector<std::uint8_t> bottomUp = dibRows(frame, c.bits, false);
        // The BMP is encoded from bottom-up DIB rows. The stride is the padded row, e.g. 48 / 3 =
        // 16 for 24 bits.
        const PixelPlane plane{bottomUp, kWidth, kHeight, c.bits / 8, bottomUp.size() / kHeight,
                               true};
        const std::string path = dir.write("frame.bmp", EncodeBmp(plane, grayPalette()));
        out = addNewFrameFromBmpFile(img.image, img.access, path);
        break;
      }
    }
    // Expected as the bytes per pixel of the source: 1 for 8 bits, 2 for 16, 3 for 24.
    EXPECT_EQ(out.Res, c.bits == 8 ? 1 : c.bits == 16 ? 2 : 3);
    // The new frame is expected as number 2, the first being 1.
    EXPECT_EQ(out.showFrame, 2);
    ASSERT_EQ(img.image.frameCount(), 2);
    EXPECT_EQ(img.image.Core.FrameList[1], frame);
    EXPECT_EQ(img.image.Fields.NumberOfFrames, 2);
    // The element itself must read 2, padded with a blank to an even length, not just the cached
    // field.
    EXPECT_EQ(img.numberOfFrames(), "2 ");
    std::vector<std::uint8_t> both = first;
    both.insert(both.end(), frame.begin(), frame.end());
    // The value grows by exactly one frame, e.g. 45 + 45 = 90 bytes at 24 bits. It holds the first
    // frame followed by the new one.
    EXPECT_EQ(static_cast<std::int32_t>(img.pixelData().size()),
              vlBefore + static_cast<std::int32_t>(frame.size()));
    EXPECT_EQ(img.pixelData(), both);

    const std::string saved = dir.path("saved.dcm");
    ASSERT_TRUE(img.save(saved));
    // The external check runs only when dcmdump is present. It needs a clean exit, no error lines,
    // and Number of Frames read back as 2.
    if (test::havePeerTool("dcmdump")) {
      const auto dump = test::runTool("dcmdump +fo -q " + test::quoted(saved));
      EXPECT_EQ(dump.exitCode, 0) << dump.out;
      EXPECT_EQ(dump.out.find("E: "), std::string::npos) << dump.out;
      EXPECT_NE(dump.out.find("(0028,0008) IS [2]"), std::string::npos) << dump.out;
    }
  }
}

// Each refused call must leave both the frame list and the data set's Number of Frames as they
// were.
TEST(AppendFrames, RefusalsChangeNothing) {
  ScratchDir dir;
  Image img(8);
  const std::string framesBefore = img.numberOfFrames();
  const std::vector<std::uint8_t> frame = sourceFrame(8, 1);
  RawFrameArgs ok;
  ok.RawWidth = kWidth;
  ok.RawHeight = kHeight;
  // Copies the valid args and changes one field, so each refusal differs from a valid call in one
  // respect only.
  auto with = [&](auto change) {
    RawFrameArgs a = ok;
    change(a);
    return a;
  };
  // A width of 4 does not match the 5-column image.
  EXPECT_EQ(
      addNewFrameFromRawBuff(img.image, img.access, frame, with([](auto& a) { a.RawWidth = 4; }))
          .Res,
      -1);
  EXPECT_EQ(addNewFrameFromRawBuff(img.image, img.access, frame,
                                   with([](auto& a) { a.BitsPerpixel = 16; }))
                .Res,
            -1);
  EXPECT_EQ(
      addNewFrameFromRawBuff(img.image, img.access, frame, with([](auto& a) { a.BitsStored = 7; }))
          .Res,
      -1);
  // One byte short: 14 of the 15 bytes needed.
  EXPECT_EQ(
      addNewFrameFromRawBuff(img.image, img.access, std::span(frame).first(frame.size() - 1), ok)
          .Res,
      -1);
  // A 5-byte row pads to 8, so three DIB rows need 24 bytes. The plain 15-byte frame falls short.
  EXPECT_EQ(
      addNewFrameFromDibBuff(img.image, img.access, frame, {kWidth, kHeight, 8, 8, false}).Res, -1)
      << "rows shorter than the padded DIB";
  // A 24-bit BMP on an 8-bit gray image.
  std::vector<std::uint8_t> rgb = dibRows(sourceFrame(24, 1), 24, false);
  const std::string bmp24 = dir.write(
      "rgb.bmp", EncodeBmp({rgb, kWidth, kHeight, 3, rgb.size() / kHeight, true}, grayPalette()));
  EXPECT_EQ(addNewFrameFromBmpFile(img.image, img.access, bmp24).Res, -1);
  // Four bytes with no BMP signature.
  const std::string notBmp = dir.write("x.bmp", {'X', 'Y', 0, 0});
  EXPECT_EQ(addNewFrameFromBmpFile(img.image, img.access, notBmp).Res, -1);
  const AppendOutcome missing = addNewFrameFromBmpFile(img.image, img.access, dir.path("none.bmp"));
  EXPECT_EQ(missing.Res, -1);
  EXPECT_TRUE(missing.fileError);
  // A missing file is marked as a file error, not only as a refusal.
  EXPECT_TRUE(addNewFrameFromRawFile(img.image, img.access, dir.path("none.raw"), 0, ok).fileError);
  EXPECT_EQ(img.image.frameCount(), 1);
  EXPECT_EQ(img.numberOfFrames(), framesBefore);

  // No data set: refused.
  img.access.DestroyDcmDataSet();
  // With the data set destroyed, even the valid args are refused.
  EXPECT_EQ(addNewFrameFromRawBuff(img.image, img.access, frame, ok).Res, -1);
  EXPECT_EQ(img.image.frameCount(), 1);
}

// A DIB as the whole image: one frame, no data set. Photometric comes from depth, MONOCHROME2 for
// 8 and 16 bits and RGB for 24.
TEST(LoadDibBuff, OneFrameImage) {
  struct Case {
    int bits;
    bool topDown;
    const char16_t* photometric;
    int samples;
  };
  for (const Case& c : {Case{8, false, u"MONOCHROME2", 1}, Case{16, true, u"MONOCHROME2", 1},
                        Case{24, false, u"RGB", 3}}) {
    SCOPED_TRACE(c.bits);
    ImageState image;
    const std::vector<std::uint8_t> frame = sourceFrame(c.bits, 2);
    const LoadOutcome out = loadDibBuff(image, dibRows(frame, c.bits, c.topDown),
                                        {kWidth, kHeight, c.bits, 8, c.topDown});
    EXPECT_EQ(out.Res, 0);
    EXPECT_TRUE(out.display);
    ASSERT_EQ(image.frameCount(), 1);
    EXPECT_EQ(image.Core.FrameList[0], frame);
    EXPECT_EQ(image.ImageKind, kDibBufferImage);
    EXPECT_EQ(image.Fields.Photometric, c.photometric);
    EXPECT_EQ(image.Fields.SamplesPerPixel, c.samples);
    EXPECT_EQ(image.Fields.Columns, kWidth);
    // 8 bits stored are passed in every case, so the high bit is 7 even for 16-bit pixels.
    EXPECT_EQ(image.Fields.HighBit, 7);
    EXPECT_EQ(image.Core.DataSet, nullptr);
    if (c.bits == 16) {
      // A 16-bit DIB gets a window over the full 16-bit range, centre 32768 and width 65536,
      // whatever bits stored it named.
      ASSERT_EQ(SetupImageWindow(image), 1);
      EXPECT_EQ(image.Fields.WindowWidth, 65536.0);
      EXPECT_EQ(image.Fields.WindowCenter, 32768.0);
    }
  }
  // 32 bits per pixel or a short buffer: refused, the image kept.
  ImageState image;
  const std::vector<std::uint8_t> frame = sourceFrame(8, 2);
  ASSERT_EQ(loadDibBuff(image, dibRows(frame, 8, false), {kWidth, kHeight, 8, 8, false}).Res, 0);
  const std::vector<std::uint8_t> rows(64, 0);
  // 32 bits per pixel and a 10-byte buffer are both refused. The 8-bit frame loaded before stays
  // in place.
  EXPECT_FALSE(loadDibBuff(image, rows, {kWidth, kHeight, 32, 8, false}).changed);
  EXPECT_FALSE(
      loadDibBuff(image, std::span(rows).first(10), {kWidth, kHeight, 8, 8, false}).changed);
  EXPECT_EQ(image.Core.FrameList.at(0), frame);
}

// A host's 16-bit pixels are whole samples whatever bits stored it names (its default window
// spans all 16 bits): the value under the pointer and the range are the samples'.
TEST(LoadDibBuff, SixteenBitHostPixelsAreWholeSamples) {
  std::vector<std::uint8_t> frame = sourceFrame(16, 3);
  // 0x1234 needs more than 8 and 12 bits, so any masking down to bits stored would change it.
  frame[0] = 0x34, frame[1] = 0x12;  // 0x1234: above 8 and 12 bits
  frame[2] = 0x00, frame[3] = 0xFF;  // 0xFF00
  int largest = 0;
  // The expected largest pixel comes from every sample read as low byte plus high byte × 256.
  for (std::size_t i = 0; i < frame.size(); i += 2)
    largest = std::max(largest, frame[i] | frame[i + 1] << 8);
  struct Case {
    const char* name;
    int bitsStored;
    bool raw;
  } const cases[] = {{"DIB, 8 bits stored", 8, false},
                     {"DIB, 12 bits stored", 12, false},
                     {"raw buffer, 12 bits stored", 12, true}};
  // Two DIB cases and a raw buffer case. All must keep samples whole, whichever bits stored they
  // name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageState image;
    if (c.raw) {
      RawFrameArgs a;
      a.RawWidth = kWidth, a.RawHeight = kHeight, a.BitsPerpixel = 16, a.BitsStored = c.bitsStored;
      ASSERT_TRUE(LoadRawBuff(image, frame, a).display);
    } else {
      ASSERT_EQ(
          loadDibBuff(image, dibRows(frame, 16, true), {kWidth, kHeight, 16, c.bitsStored, true})
              .Res,
          0);
    }
    // Reads the pixel at column 0, row 0 and then column 1, row 0. They must give the unmasked
    // samples 0x1234 and 0xFF00.
    EXPECT_EQ(imageValueAt(image.currentFrame(), 0, 0, 1.0, 0.0), 0x1234);
    EXPECT_EQ(imageValueAt(image.currentFrame(), 1, 0, 1.0, 0.0), 0xFF00);
    ComputePixelMinMax(image);
    EXPECT_EQ(image.Fields.LargestPixel, largest);
  }
}

}  // namespace
}  // namespace velmora::viewer
