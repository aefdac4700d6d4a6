/*
 * Tests still-image handling: cropping a frame in memory and straight from BMP bytes through
 * reused StillBuffers, BMP and JPEG encoding and decoding with their failures, and the naming,
 * path joining and listing of still files. Expected pixels come from positionFrame, and each cut
 * is compared pixel by pixel with the matching source position. Checks with the external identify
 * tool are added only when it is installed.
 */
#include "core/still_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/crop_rect.h"
#include "core/image_files.h"
#include "tool_runner.h"
#include "video_test_support.h"

namespace velmora::video {
namespace {

using test::positionFrame;
using test::TempDir;

// A 32-bit top-down BMP of the frame (the fourth byte of each pixel 0xEE).
std::vector<uint8_t> topDownBmp32(const Frame& frame) {
  // Takes a 54-byte BMP header from a 1x1 encodeBmp output, then patches the width, a negative
  // height and 32 bits per pixel.
  std::vector<uint8_t> bytes = encodeBmp(Frame{1, 1, {0, 0, 0}});
  bytes.resize(54);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = (v >> (8 * i)) & 0xFF;
  };
  put32(18, frame.width);
  // A negative height marks rows stored top to bottom.
  put32(22, static_cast<uint32_t>(-frame.height));
  bytes[28] = 32;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const uint8_t* p = frame.pixel(x, y);
      // Each pixel's three bytes are taken as frame.pixel holds them, followed by 0xEE; 4-byte
      // pixels need no row padding.
      bytes.insert(bytes.end(), {p[0], p[1], p[2], 0xEE});
    }
  return bytes;
}

// cropFrame, and the same cut straight out of BMP files of the frame (24-bit bottom-up with
// padded rows, 32-bit top-down), with the still buffers reused from one cut to the next. A
// rectangle reaching past the frame keeps the part inside it; one wholly outside is refused.
TEST(CropFrameTest, RectanglesTable) {
  // Width 767 is odd, so each 24-bit row of 2301 bytes is padded to 2304.
  Frame frame = positionFrame(767, 576);
  const std::vector<uint8_t> bmps[] = {encodeBmp(frame), topDownBmp32(frame)};
  StillBuffers buffers;
  struct Case {
    CropRect rect;
    CropRect kept;  // top, left, width, height; width 0: refused
  };
  // Row 3 keeps 767 - 700 = 67 by 576 - 500 = 76. Row 4 keeps 40 - 20 = 20 by 30 - 10 = 20 at 0,
  // 0. A width or height of 0 or less means the whole frame. A top of INT_MIN with height 10 lies
  // wholly above the frame. Left 767 and a rect ending at row 0 fall just outside, so right and
  // bottom ends are exclusive.
  const Case cases[] = {
      {{50, 100, 640, 480}, {50, 100, 640, 480}},  // top, left, width, height
      {{0, 0, 767, 575}, {0, 0, 767, 575}},
      {{500, 700, 100, 100}, {500, 700, 67, 76}},  // reaches past the right and bottom edges
      {{-10, -20, 40, 30}, {0, 0, 20, 20}},        // starts above and left of the frame
      {{-5, -3, 800, 600}, {0, 0, 767, 576}},      // around the frame
      {{0, 0, 20000, 20000}, {0, 0, 767, 576}},    // far larger than any frame
      {{0, 0, 2147483647, 2147483647}, {0, 0, 767, 576}},
      {{-2147483647 - 1, 0, 2147483647, 10}, {0, 0, 0, 0}},
      {{0, 0, 0, 480}, {0, 0, 767, 576}},  // no width: whole frame
      {{0, 0, 640, -1}, {0, 0, 767, 576}},
      {{600, 800, 20, 10}, {0, 0, 0, 0}},  // wholly outside
      {{0, 767, 20, 10}, {0, 0, 0, 0}},
      {{-10, 0, 20, 10}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("rect top " + std::to_string(c.rect.top) + " left " + std::to_string(c.rect.left));
    // Refusal is checked on both paths: cropFrame's message names the frame size, and cutBmp
    // throws the same error type for each BMP layout.
    if (c.kept.width == 0) {
      try {
        cropFrame(frame, c.rect);
        ADD_FAILURE() << "not refused";
      } catch (const CropRectError& e) {
        EXPECT_NE(std::string(e.what()).find("lies outside the 767 x 576 frame"), std::string::npos)
            << e.what();
      }
      for (const std::vector<uint8_t>& bmp : bmps)
        EXPECT_THROW(buffers.cutBmp(bmp, c.rect), CropRectError);
      continue;
    }
    Frame out = cropFrame(frame, c.rect);
    for (const std::vector<uint8_t>& bmp : bmps) {
      // cutBmp returns a reference, which is compared here before the next cut on the same
      // buffers.
      const Frame& cut = buffers.cutBmp(bmp, c.rect);
      EXPECT_EQ(cut.width, out.width);
      EXPECT_EQ(cut.height, out.height);
      EXPECT_TRUE(cut.rgb == out.rgb) << "cut from the BMP";
    }
    // ASSERT ends the test before the pixel loop can index past a wrongly sized output.
    ASSERT_EQ(out.width, c.kept.width);
    ASSERT_EQ(out.height, c.kept.height);
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x) {
        const uint8_t* p = out.pixel(x, y);
        // Output pixel (x, y) must equal the source pixel shifted by the kept rectangle's left and
        // top.
        const uint8_t* expected = frame.pixel(c.kept.left + x, c.kept.top + y);
        ASSERT_TRUE(std::equal(p, p + 3, expected)) << "at " << x << "," << y;
      }
  }
}

TEST(ImageFilesTest, BmpRoundTripAndPeerReadsIt) {
  TempDir dir;
  Frame frame = positionFrame(37, 11);  // odd width: padded rows
  writeBmpFile(dir / "temp.bmp", frame);
  Frame back = readBmpFile(dir / "temp.bmp");
  EXPECT_EQ(back.width, 37);
  EXPECT_EQ(back.height, 11);
  EXPECT_EQ(back.rgb, frame.rgb);
  // Checked only where identify is installed; the expected text is its format name, width and
  // height.
  if (velmora::test::havePeerTool("identify")) {
    auto run = velmora::test::runTool(
        "identify -format '%m %w %h' " + velmora::test::quoted(dir / "temp.bmp"),
        velmora::test::StdErr::Discard);
    EXPECT_EQ(run.out, "BMP3 37 11");
  }
}

TEST(ImageFilesTest, BadBmpTable) {
  // Empty input, a bare signature, a wrong signature, and a signature followed by 60 zero bytes
  // must each throw.
  const std::vector<std::string> bad = {"", "BM", "PNG......",
                                        std::string("BM") + std::string(60, '\0')};
  for (const std::string& bytes : bad)
    EXPECT_THROW(decodeBmp(std::vector<uint8_t>(bytes.begin(), bytes.end())), ImageFileError)
        << bytes.size();
  std::vector<uint8_t> truncated = encodeBmp(positionFrame(20, 20));
  // Dropping the last 10 bytes leaves less pixel data than the header declares.
  truncated.resize(truncated.size() - 10);
  EXPECT_THROW(decodeBmp(truncated), ImageFileError);
  EXPECT_THROW(readBmpFile("/nonexistent/temp.bmp"), ImageFileError);
}

// A temp.bmp that cannot be written whole is not left behind, truncated or mixed with the last one.
TEST(ImageFilesTest, FailedBmpWriteLeavesNoFile) {
  TempDir dir;
  std::string path = dir / "temp.bmp";
  writeBmpFile(path, positionFrame(768, 576));
  {
    // Caps the file size at 100000 bytes, well below the 720 * 576 * 3 = 1244160 bytes of pixel
    // data, so the write fails partway.
    test::ScopedFileSizeLimit limit(100000);
    try {
      writeBmpFile(path, positionFrame(720, 576));
      ADD_FAILURE() << "a write past the limit succeeded";
    } catch (const ImageFileError& e) {
      EXPECT_NE(std::string(e.what()).find("cannot write " + path + ": File too large"),
                std::string::npos)
          << e.what();
    }
  }
  // Even the earlier complete temp.bmp is gone after the failed write.
  EXPECT_FALSE(std::filesystem::exists(path));
  // A path inside a folder that does not exist throws.
  EXPECT_THROW(writeBmpFile(dir / "missing/temp.bmp", positionFrame(4, 4)), ImageFileError);
  writeBmpFile(path, positionFrame(64, 48));
  EXPECT_EQ(readBmpFile(path).width, 64);
}

TEST(ImageFilesTest, JpegKeepsTheCutWithinCodingError) {
  Frame frame = positionFrame(768, 576);
  Frame cut = cropFrame(frame, CropRect{50, 100, 640, 480});
  std::vector<uint8_t> jpeg = encodeJpeg(cut);
  Frame back = decodeJpeg(jpeg);
  ASSERT_EQ(back.width, 640);
  ASSERT_EQ(back.height, 480);
  double total = 0;
  for (size_t i = 0; i < cut.rgb.size(); ++i) total += std::abs(int(cut.rgb[i]) - int(back.rgb[i]));
  // The mean absolute error per channel byte must stay below 4.
  EXPECT_LT(total / cut.rgb.size(), 4.0);
  // A stream cut to its first half must be rejected.
  std::vector<uint8_t> damaged(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
  EXPECT_THROW(decodeJpeg(damaged), ImageFileError);
}

TEST(StillFilesTest, NamesAndCollisions) {
  // The name is C, then a two-digit year, two digits each for month, day, hour, minute and second,
  // and three for milliseconds: 15 digits, as the next regex checks.
  EXPECT_EQ(stillName({2026, 12, 13, 9, 5, 7, 42}), "C261213090507042.jpg");
  EXPECT_TRUE(std::regex_match(stillName(localStampNow()), std::regex("C[0-9]{15}\\.jpg")));
  TempDir dir;
  LocalStamp stamp{2026, 12, 31, 23, 59, 59, 998};
  // A free stamp gives its own name. Each collision moves one millisecond on, so 998 becomes 999,
  // then rolls over into the next year's first millisecond.
  std::string first = freeStillPath(dir.str(), stamp);
  EXPECT_EQ(first, dir / "C261231235959998.jpg");
  test::writeBytes(first, "x");
  // A trailing slash on the folder gives the same path.
  std::string second = freeStillPath(dir.str() + "/", stamp);
  EXPECT_EQ(second, dir / "C261231235959999.jpg");
  test::writeBytes(second, "x");
  EXPECT_EQ(freeStillPath(dir.str(), stamp), dir / "C270101000000000.jpg");
}

TEST(StillFilesTest, JoinPathTable) {
  EXPECT_EQ(joinPath("/a/b", "c"), "/a/b/c");
  EXPECT_EQ(joinPath("/a/b/", "c"), "/a/b/c");
  // A trailing backslash is dropped, not doubled.
  EXPECT_EQ(joinPath("/a/b\\", "c"), "/a/b/c");
  // An empty folder gives the bare name.
  EXPECT_EQ(joinPath("", "temp.bmp"), "temp.bmp");
  EXPECT_EQ(joinPath("/", "c"), "/c");
}

TEST(StillFilesTest, ListFilesSkipsBzAndNestedFolders) {
  TempDir dir;
  for (const char* name : {"C2.jpg", "C1.jpg", "abz.jpg", "note.txt", "UPPER.JPG"})
    test::writeBytes(dir / name, "x");
  std::filesystem::create_directory(dir.path() / "sub.jpg");
  test::writeBytes(dir / "sub.jpg/inner.jpg", "x");
  test::writeBytes(dir / "sub.jpg/C9.jpg", "x");
  // Names come back in byte order, and UPPER.JPG matches despite its case. abz.jpg and note.txt
  // are left out, and from the sub.jpg folder only inner.jpg appears, not C9.jpg.
  EXPECT_EQ(ListFiles(dir.str(), "*.jpg", "", false),
            (std::vector<std::string>{"C1.jpg", "C2.jpg", "UPPER.JPG", "inner.jpg"}));
  // With the last argument true, entries are full paths, and C1.jpg under dir comes first.
  EXPECT_EQ(ListFiles(dir.str(), "*.jpg", " C2 ", true).front(), dir / "C1.jpg");
  // A missing folder gives an empty list rather than an error.
  EXPECT_TRUE(ListFiles(dir / "missing", "*.jpg", "", false).empty());
}

}  // namespace
}  // namespace velmora::video
