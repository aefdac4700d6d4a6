#include "viewer/core/image_export.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "loader_fixtures.h"
#include "viewer/core/bmp_file.h"

namespace velmora::viewer {
namespace {

using testing::ScratchDir;

std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const ViewLook kLook{{256.0, 127.0}, false, false};

TEST(SaveImageAs, RawBytesAndRefusals) {
  ScratchDir dir;
  std::vector<std::uint8_t> frame(6 * 4 * 2);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 13);
  const FrameView f{frame, 6, 4, 16, 1, 0, false};
  const std::string raw = dir.path("frame.raw");
  ASSERT_EQ(saveImageAs(f, kLook, raw, kRawFrameFormat, 0), 0);
  EXPECT_EQ(readFile(raw), frame);

  // Another format, or no image: -1, no file.
  EXPECT_EQ(saveImageAs(f, kLook, dir.path("x3"), 3, 90), -1);
  EXPECT_EQ(saveImageAs(FrameView{}, kLook, dir.path("x1"), kBmpFormat, 90), -1);
  EXPECT_FALSE(std::filesystem::exists(dir.path("x3")));
  EXPECT_FALSE(std::filesystem::exists(dir.path("x1")));
  // A folder that does not exist: -1.
  EXPECT_EQ(saveImageAs(f, kLook, dir.path("no/such/dir.raw"), kRawFrameFormat, 0), -1);
}

TEST(SaveImageAs, TwelveBitJpegOnlyForTwelveBitValues) {
  ScratchDir dir;
  const std::string path = dir.path("old.jpg");
  const std::vector<std::uint8_t> old = {1, 2, 3};
  ASSERT_TRUE(writeFileAtomic(path, old));
  struct Case {
    int value;
    int representation;
    int expected;
  };
  for (const Case& c : {Case{4095, 0, 0}, Case{4096, 0, -1}, Case{-1, 1, -1}, Case{0, 1, 0}}) {
    const auto raw = static_cast<std::uint16_t>(c.value);
    std::vector<std::uint8_t> frame;
    for (int i = 0; i < 16; ++i) {
      frame.push_back(static_cast<std::uint8_t>(i == 5 ? raw & 0xFF : 100));
      frame.push_back(static_cast<std::uint8_t>(i == 5 ? raw >> 8 : 0));
    }
    const std::string target = dir.path("v" + std::to_string(c.value) + ".jpg");
    std::filesystem::copy_file(path, target);
    EXPECT_EQ(
        saveImageAs({frame, 4, 4, 16, 1, c.representation, false}, kLook, target, kJpegFormat, 90),
        c.expected)
        << c.value;
    // A refused export leaves the old file as it was.
    if (c.expected != 0) {
      EXPECT_EQ(readFile(target), old);
    } else {
      EXPECT_EQ(readFile(target).at(0), 0xFF);
    }
  }
}

TEST(SaveImageAs, BmpOfStoredBytesIgnoresTheWindow) {
  ScratchDir dir;
  std::vector<std::uint8_t> frame = {0, 50, 100, 150, 200, 250};
  const FrameView f{frame, 3, 2, 8, 1, 0, false};
  ASSERT_EQ(saveImageAs(f, {{10.0, 5.0}, false, true}, dir.path("a.bmp"), kBmpFormat, 0), 0);
  ASSERT_EQ(saveImageAs(f, kLook, dir.path("b.bmp"), kBmpFormat, 0), 0);
  EXPECT_EQ(readFile(dir.path("a.bmp")), readFile(dir.path("b.bmp")));
  std::optional<BmpImage> back = ReadBmp(readFile(dir.path("a.bmp")));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixels, frame);
  // MONOCHROME1 is shown reversed: the file shows it so too, still without the window.
  ASSERT_EQ(saveImageAs(f, {{10.0, 5.0}, true, false}, dir.path("c.bmp"), kBmpFormat, 0), 0);
  back = ReadBmp(readFile(dir.path("c.bmp")));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixels, (std::vector<std::uint8_t>{255, 205, 155, 105, 55, 5}));
}

// Bytes shown through a Modality LUT or a VOI LUT are not the picture: every 8-bit export and
// GetPicture's bitmap write the picture as rendered, at the window in use.
TEST(SaveImageAs, EightBitTablesExportThePictureShown) {
  std::vector<std::uint8_t> frame = {0, 50, 100, 150, 200, 250};
  const FrameView f{frame, 3, 2, 8, 1, 0, false};
  auto modality = std::make_shared<dicom::ModalityLut>();
  for (int v = 0; v < 256; ++v)
    modality->entries.push_back(static_cast<std::uint16_t>(1000 - 3 * v));
  LookupTable voi;
  voi.bits = 8;
  for (int v = 0; v < 256; ++v) voi.entries.push_back(static_cast<std::uint16_t>(255 - v / 2));
  ViewLook throughModality{{800.0, 600.0}, false, false, modality};
  ViewLook throughVoi = kLook;
  throughVoi.voi.table = &voi;
  for (const ViewLook* look : {&throughModality, &throughVoi}) {
    const ViewImage shown = renderedFrameBitmap(f, *look);
    ASSERT_FALSE(shown.empty());
    const ViewImage stored = storedFrameBitmap(f, *look);
    ASSERT_EQ(stored.bytes().size(), shown.bytes().size());
    EXPECT_EQ(std::vector<std::uint8_t>(stored.bytes().begin(), stored.bytes().end()),
              std::vector<std::uint8_t>(shown.bytes().begin(), shown.bytes().end()));
    EXPECT_NE(shown.bytes()[0], frame[0]);  // not the stored byte
    ScratchDir dir;
    ASSERT_EQ(saveImageAs(f, *look, dir.path("a.bmp"), kBmpFormat, 0), 0);
    const std::optional<BmpImage> back = ReadBmp(readFile(dir.path("a.bmp")));
    ASSERT_TRUE(back);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(back->pixels[static_cast<std::size_t>(y * 3 + x)],
                  shown.bytes()[static_cast<std::size_t>(y) * shown.stride() + x]);
  }
}

TEST(ViewBitmap, NearestPaletteColour) {
  const Palette gray = grayPalette();
  // Gray pixels keep their level; pure red is nearest to gray 85; ties take the lower index.
  const std::vector<std::uint32_t> pixels = {0xFF0A0A0A, 0xFFFF0000, 0xFF000000, 0xFFFFFFFF};
  ViewImage v = viewBitmapFromRgb32(pixels, 4, 4, 1, 1, gray);
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v.bytes()[0], 10);
  EXPECT_EQ(v.bytes()[1], 85);
  EXPECT_EQ(v.bytes()[2], 0);
  EXPECT_EQ(v.bytes()[3], 255);
  // Every colour of a pseudo-colour palette comes back to the first entry holding it.
  Palette hot = grayPalette();
  ASSERT_TRUE(SetPseudoPalette(hot, 3));
  std::vector<std::uint32_t> all;
  for (const PaletteEntry& e : hot) all.push_back(rgb32(e));
  v = viewBitmapFromRgb32(all, 256, 256, 1, 1, hot);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(hot[v.bytes()[i]], hot[i]) << i;
  // 24-bit: B, G, R.
  v = viewBitmapFromRgb32(std::vector<std::uint32_t>{0xFF102030}, 1, 1, 1, 3, gray);
  EXPECT_EQ(v.bytes()[0], 0x30);
  EXPECT_EQ(v.bytes()[2], 0x10);
  // A buffer shorter than the picture: nothing.
  EXPECT_TRUE(viewBitmapFromRgb32(pixels, 4, 4, 2, 1, gray).empty());
}

}  // namespace
}  // namespace velmora::viewer
