/*
 * Checks the readers and writers of the GBK-encoded capture settings file Vt220.cfd and of
 * WdmConfig.ini. Values load from GBK bytes, and defaults and clamping apply to missing or bad
 * values. Saving rewrites only the keys it owns, keeping comments, other sections and CRLF line
 * ends byte for byte. Expected bytes are made by converting UTF-8 text with the external iconv
 * tool, so the tests that call gbk require it and compare the saved file with that conversion.
 */
#include <gtest/gtest.h>

#include "core/capture_settings.h"
#include "core/ini_file.h"
#include "core/wdm_settings.h"
#include "tool_runner.h"
#include "video_test_support.h"

namespace velmora::video {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

// The UTF-8 text converted to GBK by iconv, the independent converter.
std::string gbk(const TempDir& dir, const std::string& utf8) {
  writeBytes(dir / "utf8.txt", utf8);
  auto run =
      velmora::test::runTool("iconv -f UTF-8 -t GBK " + velmora::test::quoted(dir / "utf8.txt"),
                             velmora::test::StdErr::Discard);
  // A failed conversion fails the calling test, but whatever iconv printed is still returned.
  EXPECT_EQ(run.exitCode, 0);
  return run.out;
}

// Sample file with a comment line, CRLF line ends and keys that SaveCaptureSettings does not
// write, used to check that a save leaves them in place.
const char* const kVt220 =
    "; foot switch\r\n"
    "[脚踏开关]\r\n串口=/dev/ttyUSB0\r\n触发时间=350\r\n功能=1\r\n多帧/次=4\r\n备注=内镜室\r\n"
    "[采集图像]\r\n最多允许采集=12\r\n"
    "[视频]\r\n分辨率=2\r\n"
    "[采集]\r\n采集数量=30\r\n帧率=10\r\n";

TEST(CaptureSettingsTest, ReadsGbkFile) {
  VELMORA_REQUIRE_TOOLS("iconv");
  TempDir dir;
  writeBytes(dir / "Vt220.cfd", gbk(dir, kVt220));
  CaptureSettings s = LoadCaptureSettings(dir / "Vt220.cfd");
  EXPECT_EQ(s.port, "/dev/ttyUSB0");
  EXPECT_EQ(s.triggerMs, 350);
  EXPECT_EQ(s.function, 1);
  EXPECT_EQ(s.framesPerShot, 4);
  EXPECT_EQ(s.resolution, 2);
  // imageLimit comes from 采集数量 in [采集] (30), not from 最多允许采集 (12).
  EXPECT_EQ(s.imageLimit, 30);
  EXPECT_EQ(s.frameRate, 10);
}

TEST(CaptureSettingsTest, DefaultsTable) {
  TempDir dir;
  struct Case {
    std::string file;  // "" = no file
    std::string port;
    int32_t trigger, limit, rate;
  };
  // In row 3, 帧率=0 keeps the default rate of 25, while 采集数量=-5 becomes 1. In row 4, a negative
  // rate and a non-numeric trigger fall back to defaults. The port is empty without a file and
  // COM1 once a file exists.
  const Case cases[] = {
      {"", "", 200, 100, 25},
      {"[other]\n", "COM1", 200, 100, 25},
      {"[采集]\n帧率=0\n采集数量=-5\n", "COM1", 200, 1, 25},
      {"[采集]\n帧率=-3\n[脚踏开关]\n触发时间=abc\n", "COM1", 200, 100, 25},
  };
  for (const Case& c : cases) {
    // Removed first so each case reads only its own file, or none.
    std::filesystem::remove(dir / "Vt220.cfd");
    if (!c.file.empty()) test::writeGbk(dir / "Vt220.cfd", c.file);
    CaptureSettings s = LoadCaptureSettings(dir / "Vt220.cfd");
    EXPECT_EQ(s.port, c.port) << c.file;
    EXPECT_EQ(s.triggerMs, c.trigger) << c.file;
    EXPECT_EQ(s.function, 0) << c.file;
    EXPECT_EQ(s.imageLimit, c.limit) << c.file;
    EXPECT_EQ(s.frameRate, c.rate) << c.file;
  }
}

TEST(CaptureSettingsTest, SaveChangesOnlyTheFiveKeys) {
  VELMORA_REQUIRE_TOOLS("iconv");
  TempDir dir;
  writeBytes(dir / "Vt220.cfd", gbk(dir, kVt220));
  CaptureSettings s = LoadCaptureSettings(dir / "Vt220.cfd");
  s.port = "/dev/ttyS1";
  s.triggerMs = 500;
  s.function = 3;
  s.resolution = 1;
  s.frameRate = 5;
  s.imageLimit = 77;    // not written
  s.framesPerShot = 9;  // not written
  SaveCaptureSettings(dir / "Vt220.cfd", s);
  std::string expected = kVt220;
  // The expected text swaps just the five written values in the original, so any other change made
  // by the save shows up as a mismatch.
  for (auto [from, to] :
       {std::pair<std::string, std::string>{"串口=/dev/ttyUSB0", "串口=/dev/ttyS1"},
        {"触发时间=350", "触发时间=500"},
        {"功能=1", "功能=3"},
        {"分辨率=2", "分辨率=1"},
        {"帧率=10", "帧率=5"}})
    expected.replace(expected.find(from), from.size(), to);
  EXPECT_EQ(readBytes(dir / "Vt220.cfd"), gbk(dir, expected));
}

TEST(CaptureSettingsTest, MultiFrameIntervalRoundsHalfToEven) {
  // The interval is 1000 / rate, rounded half to even: 1000/16 = 62.5 gives 62, 1000/80 = 12.5
  // gives 12, and 1000/7 ≈ 142.86 gives 143. Rates of 0 or below give 40.
  const std::pair<int32_t, int32_t> cases[] = {{25, 40}, {3, 333}, {7, 143}, {16, 62},
                                               {80, 12}, {0, 40},  {-2, 40}};
  for (auto [rate, interval] : cases) EXPECT_EQ(multiFrameIntervalMs(rate), interval) << rate;
}

TEST(WdmSettingsTest, DefaultsAndMisspeltKeysKept) {
  VELMORA_REQUIRE_TOOLS("iconv");
  TempDir dir;
  // A missing file gives DevIndex and VideoSize -1, CompressMode 1 and Redording off.
  WdmSettings missing = ReadWdmSettings(dir / "WdmConfig.ini");
  EXPECT_EQ(missing.DevIndex, -1);
  EXPECT_EQ(missing.VideoSize, -1);
  EXPECT_EQ(missing.CompressMode, 1);
  EXPECT_FALSE(missing.Redording);

  // Fields and keys share the spellings Redording and Auciocompresser; the [其他] section and the
  // comment line must survive writes untouched.
  const std::string original =
      "[VideoSource]\r\nDevIndex=1\r\nVideoInput=2\r\n; 备注 "
      "设备\r\n[VideoFormat]\r\nVideoSize=3\r\nVideoStandard=1\r\n"
      "[VideoRecord]\r\nVideocompresser=4\r\nCompressType=2\r\nCompressMode=0\r\nRecordingSize="
      "5\r\n"
      "[AudioRecord]\r\nAuciocompresser=6\r\nRedording=1\r\n[其他]\r\n名称=内镜\r\n";
  writeBytes(dir / "WdmConfig.ini", gbk(dir, original));
  WdmSettings s = ReadWdmSettings(dir / "WdmConfig.ini");
  EXPECT_EQ(s.DevIndex, 1);
  EXPECT_EQ(s.VideoInput, 2);
  EXPECT_EQ(s.VideoSize, 3);
  EXPECT_EQ(s.Videocompresser, 4);
  EXPECT_EQ(s.Auciocompresser, 6);
  EXPECT_TRUE(s.Redording);
  EXPECT_EQ(s.RecordingSize, 5);
  WriteWdmSettings(dir / "WdmConfig.ini", s);
  // Writing unchanged settings reproduces the file byte for byte.
  EXPECT_EQ(readBytes(dir / "WdmConfig.ini"), gbk(dir, original));
  s.VideoSize = 0;
  s.Redording = false;
  WriteWdmSettings(dir / "WdmConfig.ini", s);
  std::string expected = original;
  // Both replaced strings are 11 characters long, so only the digit changes.
  expected.replace(expected.find("VideoSize=3"), 11, "VideoSize=0");
  expected.replace(expected.find("Redording=1"), 11, "Redording=0");
  EXPECT_EQ(readBytes(dir / "WdmConfig.ini"), gbk(dir, expected));
}

}  // namespace
}  // namespace velmora::video
