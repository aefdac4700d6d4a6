// Exported files read back by independent readers: ImageMagick for BMP, djpeg for 8-bit JPEG,
// DCMTK's dcmdjpeg for 12-bit JPEG (wrapped into a DICOM file by pydicom).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "loader_fixtures.h"
#include "tool_runner.h"
#include "viewer/core/bmp_file.h"
#include "viewer/core/image_export.h"

namespace velmora::viewer {
namespace {

using test::quoted;
using test::runTool;
using testing::ScratchDir;

// 37 pixels round BMP rows up: gray 37 → 40 bytes, RGB 111 → 112.
constexpr int kWidth = 37;  // odd: BMP rows carry padding
constexpr int kHeight = 23;

std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Smooth gradients, the kind of picture JPEG keeps within a few levels.
std::vector<std::uint8_t> gradient8(int samples) {
  std::vector<std::uint8_t> f;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < samples; ++c)
        f.push_back(static_cast<std::uint8_t>(x * 3 + y * 2 + c * 20));
  return f;
}

// Little-endian samples kept within 0..top by the modulo. At (0,0) the value is 0.
std::vector<std::uint8_t> gradient16(int top) {
  std::vector<std::uint8_t> f;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int v = (x * top / kWidth + y * 11) % (top + 1);
      f.push_back(static_cast<std::uint8_t>(v & 0xFF));
      f.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  return f;
}

// The samples after a PNM header (P5 or P6, maxval 255).
std::vector<std::uint8_t> pnmSamples(const std::string& pnm) {
  std::size_t at = 0;
  for (int fields = 0; fields < 4; ++fields) {
    while (at < pnm.size() && std::isspace(static_cast<unsigned char>(pnm[at]))) ++at;
    while (at < pnm.size() && !std::isspace(static_cast<unsigned char>(pnm[at]))) ++at;
  }
  ++at;
  return {pnm.begin() + static_cast<std::ptrdiff_t>(std::min(at, pnm.size())), pnm.end()};
}

// Compares only the common length. The bytes promote to int, so a negative difference reaches abs
// intact.
int maxDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  int worst = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

TEST(ImageExportPeer, BmpReadByImageMagick) {
  VELMORA_REQUIRE_TOOLS("/usr/bin/convert-im6.q16", "/usr/bin/identify");
  ScratchDir dir;
  const std::vector<std::uint8_t> gray = gradient8(1);
  const std::vector<std::uint8_t> rgb = gradient8(3);
  const std::vector<std::uint8_t> ct = gradient16(3000);
  // 16-bit frames go through this window. 8-bit frames keep their stored values below, whatever
  // the window.
  const ViewLook look{{1000.0, 1500.0}, false, false};
  struct Case {
    const char* name;
    FrameView frame;
    const char* map;           // ImageMagick's raw output of the decoded pixels
    const char* expectedType;  // its class and colour space
  };
  const Case cases[] = {
      {"gray8", {gray, kWidth, kHeight, 8, 1, 0, false}, "gray", "PseudoClass Gray"},
      {"rgb", {rgb, kWidth, kHeight, 8, 3, 0, false}, "rgb", "DirectClass sRGB"},
      {"ct16", {ct, kWidth, kHeight, 16, 1, 0, false}, "gray", "PseudoClass Gray"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path(std::string(c.name) + ".bmp");
    ASSERT_EQ(saveImageAs(c.frame, look, path, kBmpFormat, 90), 0);
    // Prints format, width, height and image class, so the type check covers gray versus colour as
    // ImageMagick sees it.
    const auto id = runTool("/usr/bin/identify -format '%m %w %h %r' " + quoted(path));
    ASSERT_EQ(id.exitCode, 0) << id.out;
    // identify ends a class with a blank.
    EXPECT_EQ(id.out, "BMP3 " + std::to_string(kWidth) + " " + std::to_string(kHeight) + " " +
                          c.expectedType + " ");
    // Raw 8-bit samples with no header or row padding. They compare directly with the unpadded
    // frame bytes.
    const auto pixels =
        runTool("/usr/bin/convert-im6.q16 " + quoted(path) + " -depth 8 " + c.map + ":-",
                test::StdErr::Discard);
    ASSERT_EQ(pixels.exitCode, 0);
    const std::vector<std::uint8_t> decoded(pixels.out.begin(), pixels.out.end());
    if (c.frame.bitsAllocated == 8) {
      // 8-bit frames keep their stored values whatever the window.
      EXPECT_EQ(decoded, std::vector<std::uint8_t>(c.frame.bytes.begin(), c.frame.bytes.end()));
    } else {
      // 16-bit frames as rendered through the window, row for row.
      const ViewImage rendered = renderedFrameBitmap(c.frame, look);
      // Copies only the picture bytes of each rendered row, dropping the stride padding.
      std::vector<std::uint8_t> rows;
      for (int y = 0; y < kHeight; ++y) {
        const auto* row = rendered.bytes().data() + rendered.stride() * y;
        rows.insert(rows.end(), row, row + kWidth);
      }
      EXPECT_EQ(decoded, rows);
      // Window width 1000 at 1500: stored 1000 and below black, 2000 and above white.
      EXPECT_EQ(rows[0], 0);
    }
  }
}

TEST(ImageExportPeer, Jpeg8ReadByDjpeg) {
  VELMORA_REQUIRE_TOOLS("djpeg");
  ScratchDir dir;
  const std::vector<std::uint8_t> gray = gradient8(1);
  const std::vector<std::uint8_t> rgb = gradient8(3);
  struct Case {
    const char* name;
    FrameView frame;
    int tolerance;
  };
  for (const Case& c : {Case{"gray", {gray, kWidth, kHeight, 8, 1, 0, false}, 6},
                        Case{"rgb", {rgb, kWidth, kHeight, 8, 3, 0, false}, 24}}) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path(std::string(c.name) + ".jpg");
    // An 8-bit frame at quality 95. Gray may differ by 6 levels and RGB by 24, which allows for
    // the colour conversion.
    ASSERT_EQ(saveImageAs(c.frame, {kByteWindow, false, false}, path, kJpegFormat, 95), 0);
    const auto pnm = runTool("djpeg -pnm " + quoted(path), test::StdErr::Discard);
    ASSERT_EQ(pnm.exitCode, 0);
    // One sample per pixel must decode as P5 (gray), three as P6 (colour).
    EXPECT_EQ(pnm.out.substr(0, 2), c.frame.samplesPerPixel == 1 ? "P5" : "P6");
    const std::vector<std::uint8_t> decoded = pnmSamples(pnm.out);
    // Exactly one byte per sample: 851 for gray, 2553 for RGB.
    ASSERT_EQ(decoded.size(), c.frame.bytes.size());
    EXPECT_LE(maxDifference(decoded,
                            std::vector<std::uint8_t>(c.frame.bytes.begin(), c.frame.bytes.end())),
              c.tolerance);
  }
  // The rendered picture of SaveAsJpeg: one component for gray, three for RGB.
  std::vector<std::uint8_t> stream;
  const ViewImage grayBitmap =
      renderedFrameBitmap({gray, kWidth, kHeight, 8, 1, 0, false}, {kByteWindow, false, false});
  // jpegOfBitmap is checked on a rendered gray bitmap. Only the P5 header is tested, so it must
  // encode one component.
  ASSERT_TRUE(jpegOfBitmap(grayBitmap, 90, stream));
  const std::string grayPath = dir.path("view-gray.jpg");
  ASSERT_TRUE(writeFileAtomic(grayPath, stream));
  EXPECT_EQ(runTool("djpeg -pnm " + quoted(grayPath), test::StdErr::Discard).out.substr(0, 2),
            "P5");
}

TEST(ImageExportPeer, Jpeg12ReadByDcmdjpeg) {
  VELMORA_REQUIRE_TOOLS("dcmdjpeg", "/usr/bin/python3");
  ScratchDir dir;
  // Values up to 4095 fill 12 bits. The window spans 4096 levels around 2048.
  const std::vector<std::uint8_t> ct = gradient16(4095);
  const FrameView frame{ct, kWidth, kHeight, 16, 1, 0, false};
  const std::string jpg = dir.path("ct.jpg");
  ASSERT_EQ(saveImageAs(frame, {{4096, 2048}, false, false}, jpg, kJpegFormat, 95), 0);
  // pydicom wraps the stream as JPEG extended, dcmdjpeg decodes it, pydicom reads the values.
  const std::string script =
      "import sys, numpy as np, pydicom\n"
      "from pydicom.dataset import Dataset, FileMetaDataset\n"
      "from pydicom.encaps import encapsulate\n"
      "jpg, wrapped, plain, out = sys.argv[1:5]\n"
      "meta = FileMetaDataset()\n"
      "meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'\n"
      "meta.MediaStorageSOPInstanceUID = '1.2.3.4'\n"
      "meta.TransferSyntaxUID = '1.2.840.10008.1.2.4.51'\n"
      "ds = Dataset(); ds.file_meta = meta\n"
      "ds.SOPClassUID = meta.MediaStorageSOPClassUID; ds.SOPInstanceUID = '1.2.3.4'\n"
      "ds.Rows = " +
      std::to_string(kHeight) + "; ds.Columns = " + std::to_string(kWidth) +
      "\n"
      "ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'\n"
      "ds.BitsAllocated = 16; ds.BitsStored = 12; ds.HighBit = 11; ds.PixelRepresentation = 0\n"
      "ds.PixelData = encapsulate([open(jpg, 'rb').read()])\n"
      "ds['PixelData'].is_undefined_length = True; ds['PixelData'].VR = 'OB'\n"
      "ds.is_little_endian = True; ds.is_implicit_VR = False\n"
      "ds.save_as(wrapped, write_like_original=False)\n"
      "import subprocess\n"
      "subprocess.run(['dcmdjpeg', wrapped, plain], check=True)\n"
      "pydicom.dcmread(plain).pixel_array.astype('<u2').tofile(out)\n";
  const std::string scriptPath =
      dir.write("wrap.py", std::vector<std::uint8_t>(script.begin(), script.end()));
  const std::string out = dir.path("values.raw");
  const auto run = runTool("/usr/bin/python3 " + quoted(scriptPath) + ' ' + quoted(jpg) + ' ' +
                           quoted(dir.path("wrapped.dcm")) + ' ' + quoted(dir.path("plain.dcm")) +
                           ' ' + quoted(out));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::vector<std::uint8_t> decoded = readFile(out);
  // One 16-bit value per pixel: 37 × 23 × 2 = 1702 bytes.
  ASSERT_EQ(decoded.size(), ct.size());
  int worst = 0;
  // Compares samples as little-endian 16-bit numbers, not byte by byte, so low-byte differences
  // count at their real size.
  for (std::size_t i = 0; i < ct.size(); i += 2) {
    worst = std::max(worst, std::abs(int(loadLittle16(&decoded[i])) - int(loadLittle16(&ct[i]))));
  }
  EXPECT_LE(worst, 40) << "12-bit values beyond the quality's error";
}

}  // namespace
}  // namespace velmora::viewer
