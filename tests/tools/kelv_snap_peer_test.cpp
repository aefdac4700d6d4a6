#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "recording_check.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace velmora::test {
namespace {

class Folder : public platform::test::TempDir {
 public:
  std::string operator/(const std::string& name) const { return (path() / name).string(); }
  std::string str() const { return path().string(); }
};

std::vector<std::string> filesMatching(const std::string& folder, const std::regex& pattern) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (std::regex_match(entry.path().filename().string(), pattern))
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Exactly the four exports, and libKelv needs libTrimora.
TEST(KelvExportsTest, DynamicSymbolsAreTheExportsOnly) {
  VELMORA_REQUIRE_TOOLS("readelf");
  struct Case {
    const char* library;
    std::set<std::string> exports;
  };
  for (const Case& c : {Case{LIBKELV, {"Kelv_init", "Kelv_Free", "ShowKelvFrm", "SetCapImgPath"}},
                        Case{LIBTRIMORA, {"Tmx_init", "Tmx_Free", "ShowTmxFrm", "SetCutPath"}}}) {
    ToolRun run = runTool("readelf --dyn-syms -W " + quoted(c.library), StdErr::Discard);
    ASSERT_EQ(run.exitCode, 0);
    std::set<std::string> defined;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
      if (f.size() >= 8 && f[6] != "UND" && f[6] != "Ndx" && (f[4] == "GLOBAL" || f[4] == "WEAK"))
        defined.insert(f[7]);
    }
    EXPECT_EQ(defined, c.exports) << c.library;
  }
  ToolRun needed = runTool("readelf -d " + quoted(LIBKELV), StdErr::Discard);
  EXPECT_NE(needed.out.find("Shared library: [libTrimora.so]"), std::string::npos) << needed.out;
}

// Stills, a crop edited in the crop window, a recording and the close message, all through the
// exports on the test source; checked with identify, python3 and gst-discoverer-1.0.
TEST(KelvSnapTest, StillsCropRecordingAndCloseMessage) {
  VELMORA_REQUIRE_TOOLS("identify", "gst-discoverer-1.0");
  Folder folder;
  std::ofstream(folder / "config.xml")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<config><ImageCut top=\"10\" left=\"20\" width=\"320\" height=\"240\"/></config>\n";
  // One still with the stored rectangle first.
  ToolRun first = runTool(std::string(KELV_SNAP) + " " + quoted(folder.str()) + " 1");
  ASSERT_EQ(first.exitCode, 0) << first.out;
  EXPECT_NE(first.out.find("closed 1 wParam 11 lParam 22"), std::string::npos) << first.out;
  // Then the crop window, a second still, and a five-second recording.
  ToolRun second =
      runTool(std::string(KELV_SNAP) + " " + quoted(folder.str()) + " 1 5 --crop 100,50,640,480");
  ASSERT_EQ(second.exitCode, 0) << second.out;
  EXPECT_NE(second.out.find("closed 1 wParam 11 lParam 22"), std::string::npos) << second.out;

  std::ifstream config(folder / "config.xml");
  std::string xml((std::istreambuf_iterator<char>(config)), {});
  EXPECT_NE(xml.find("top=\"50\" left=\"100\" width=\"640\" height=\"480\""), std::string::npos)
      << xml;

  std::vector<std::string> stills = filesMatching(folder.str(), std::regex("C[0-9]{15}\\.jpg"));
  ASSERT_EQ(stills.size(), 2u);
  ToolRun sizes = runTool("identify -format '%w %h\\n' " + quoted(folder / stills[0]) + " " +
                              quoted(folder / stills[1]),
                          StdErr::Discard);
  EXPECT_EQ(sizes.out, "320 240\n640 480\n");

  // The last still against its temp.bmp cut at (100, 50), decoded independently.
  std::string script =
      "import sys, numpy as np, subprocess\n"
      "def rgb(p):\n"
      "  w,h=[int(v) for v in subprocess.check_output(['identify','-format','%w %h',p]).split()]\n"
      "  raw=subprocess.check_output(['convert',p,'-depth','8','rgb:-'])\n"
      "  return np.frombuffer(raw,np.uint8).reshape(h,w,3).astype(int)\n"
      "frame=rgb(sys.argv[1]); still=rgb(sys.argv[2])\n"
      "cut=frame[50:530,100:740]\n"
      "print(round(float(np.abs(cut-still).mean()),2))\n";
  std::ofstream(folder / "compare.py") << script;
  ToolRun compare = runTool("/usr/bin/python3 " + quoted(folder / "compare.py") + " " +
                                quoted(folder / "temp.bmp") + " " + quoted(folder / stills[1]),
                            StdErr::Discard);
  ASSERT_EQ(compare.exitCode, 0);
  EXPECT_LT(std::stod(compare.out), 6.0) << "mean difference " << compare.out;

  std::vector<std::string> videos = filesMatching(folder.str(), std::regex("vg.*\\.avi"));
  ASSERT_EQ(videos.size(), 1u);
  ToolRun discover = runTool("gst-discoverer-1.0 -v " + quoted(folder / videos[0]), StdErr::Merge);
  ASSERT_EQ(discover.exitCode, 0) << discover.out;
  EXPECT_NE(discover.out.find("video/x-msvideo"), std::string::npos) << discover.out;
  EXPECT_NE(discover.out.find("image/jpeg"), std::string::npos) << discover.out;
  std::smatch duration;
  ASSERT_TRUE(std::regex_search(discover.out, duration,
                                std::regex("Duration: ([0-9]+):([0-9]+):([0-9.]+)")))
      << discover.out;
  double seconds =
      std::stod(duration[1]) * 3600 + std::stod(duration[2]) * 60 + std::stod(duration[3]);
  EXPECT_NEAR(seconds, 5.0, 1.0);
  // Frames actually written (the AVI main header's total) over the duration.
  std::ifstream avi(folder / videos[0], std::ios::binary);
  std::string head(256, '\0');
  avi.read(head.data(), head.size());
  size_t avih = head.find("avih");
  ASSERT_NE(avih, std::string::npos);
  auto le32 = [&](size_t at) {
    return uint32_t(uint8_t(head[at])) | uint32_t(uint8_t(head[at + 1])) << 8 |
           uint32_t(uint8_t(head[at + 2])) << 16 | uint32_t(uint8_t(head[at + 3])) << 24;
  };
  uint32_t totalFrames = le32(avih + 8 + 16);
  EXPECT_NEAR(totalFrames / seconds, 25.0, 2.0) << totalFrames << " frames in " << seconds << " s";
}

// A case folder named in Chinese: the driver passes it in GBK and the stills and the recording
// land in that folder.
TEST(KelvSnapTest, ChineseFolderReceivesStillsAndRecording) {
  Folder parent;
  std::string folder = parent / "病例 张三";
  // A folder the library misreads would end in a message box: the time limit turns that into a
  // failure.
  ToolRun run =
      runTool("timeout 120 " + std::string(KELV_SNAP) + " " + test::quoted(folder) + " 2 2");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("closed 1 wParam 11 lParam 22"), std::string::npos) << run.out;
  EXPECT_EQ(filesMatching(folder, std::regex("C[0-9]{15}\\.jpg")).size(), 2u);
  EXPECT_EQ(filesMatching(folder, std::regex("vg.*\\.avi")).size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(folder + "/temp.bmp"));
  std::vector<std::string> others;
  for (const auto& entry : std::filesystem::directory_iterator(parent.path()))
    if (entry.path().filename().string() != "病例 张三")
      others.push_back(entry.path().filename().string());
  EXPECT_TRUE(others.empty()) << others.front();
}

// Stills that fail (a crop wholly outside the frame) make the run fail, as does a recording
// that fails: the run names the file it kept, which a peer reads.
TEST(KelvSnapTest, FailedStillsOrRecordingFailTheRun) {
  VELMORA_REQUIRE_TOOLS("gst-discoverer-1.0");
  Folder folder;
  std::ofstream(folder / "config.xml")
      << "<config><ImageCut top=\"0\" left=\"5000\" width=\"640\" height=\"480\"/></config>\n";
  ToolRun run = runTool("timeout 120 " + std::string(KELV_SNAP) + " " + quoted(folder.str()) + " 2",
                        StdErr::Merge);
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_NE(run.out.find("0 new stills, 2 asked for"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("kelv-snap: reported: [视频采集] the crop rectangle (left 5000, top 0, "
                         "width 640, height 480) lies outside the 768 x 576 frame"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(filesMatching(folder.str(), std::regex(".*\\.jpg")).empty());

  // A recording that meets a file-size limit of 2 MB (ulimit -f, SIGXFSZ at its default action)
  // is ended with its reason and kept; the process lives on to say so.
  Folder limited;
  ToolRun recording =
      runTool("bash -c " + quoted("ulimit -f 2048; exec env --default-signal=XFSZ timeout 120 " +
                                  std::string(KELV_SNAP) + " " + quoted(limited.str()) + " 0 4"),
              StdErr::Merge);
  EXPECT_EQ(recording.exitCode, 1) << recording.out;
  std::vector<std::string> videos = filesMatching(limited.str(), std::regex("vg.*\\.avi"));
  ASSERT_EQ(videos.size(), 1u) << recording.out;
  const std::string kept = limited / videos[0];
  EXPECT_NE(recording.out.find("recording failed: "), std::string::npos) << recording.out;
  EXPECT_NE(recording.out.find("File too large"), std::string::npos) << recording.out;
  EXPECT_NE(recording.out.find("kelv-snap: the recording failed; kept: " + kept), std::string::npos)
      << recording.out;
  std::string peer;
  EXPECT_GT(video::test::discoveredSeconds(kept, &peer), 0.0) << peer;
}

// The crop is part of the run: a crop the crop window could not save (config.xml is a mount
// point here, which cannot be replaced) fails it, and says the still kept the old rectangle.
TEST(KelvSnapTest, CropThatIsNotSavedFailsTheRun) {
  VELMORA_REQUIRE_TOOLS("unshare", "mount");
  Folder folder;
  std::ofstream(folder / "config.xml")
      << "<config><ImageCut top=\"10\" left=\"20\" width=\"320\" height=\"240\"/></config>\n";
  const std::string config = folder / "config.xml";
  ToolRun probe =
      runTool("unshare -m mount --bind " + quoted(config) + " " + quoted(config), StdErr::Merge);
  if (probe.exitCode != 0) GTEST_SKIP() << "no mount namespace here: " << probe.out;
  ToolRun run = runTool(
      "timeout 120 unshare -m bash -c " +
          quoted("mount --bind " + quoted(config) + " " + quoted(config) + " && exec " +
                 std::string(KELV_SNAP) + " " + quoted(folder.str()) + " 1 --crop 100,50,640,480"),
      StdErr::Merge);
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_NE(run.out.find("kelv-snap: the crop 100,50,640,480 was not saved; config.xml holds "
                         "20,10,320,240"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("is 320 x 240, not cut to the crop (640 x 480)"), std::string::npos)
      << run.out;
}

}  // namespace
}  // namespace velmora::test
