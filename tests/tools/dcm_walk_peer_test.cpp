// Peer check: dcm-walk's element list of pydicom's sample files and of files made with DCMTK
// (dump2dcm, dcmconv, dcmcjpeg, dcmcrle) must match what dcmdump reports for them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSamples = "/usr/lib/python3/dist-packages/pydicom/data/test_files";

using velmora::test::quoted;
using Run = velmora::test::ToolRun;

Run run(const std::string& command) {
  return velmora::test::runTool(command, velmora::test::StdErr::Discard);
}

struct Rec {
  int level;
  std::string tag;  // gggg,eeee in lower case
  std::string vr;
  long vl;
};

std::string show(const Rec& r) {
  return std::to_string(r.level) + " (" + r.tag + ") " + r.vr + " " + std::to_string(r.vl);
}

std::vector<Rec> parseWalk(const std::string& text) {
  std::vector<Rec> out;
  std::istringstream in(text);
  std::string line;
  const std::regex re(R"(^(\d+) \(([0-9a-f]{4},[0-9a-f]{4})\) (\S+) (-?\d+)$)");
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_match(line, m, re))
      out.push_back({std::stoi(m[1]), m[2], m[3], std::stol(m[4])});
  }
  return out;
}

bool isDelimiter(const std::string& tag) { return tag == "fffe,e00d" || tag == "fffe,e0dd"; }

// dcmdump's data set, brought to dcm-walk's conventions: no group lengths or trailing padding,
// nothing after the top-level pixel data, delimiters one level below their item or sequence.
std::vector<Rec> parseDcmdump(const std::string& text) {
  std::vector<Rec> out;
  std::istringstream in(text);
  std::string line;
  const std::regex re(R"(^( *)\(([0-9a-f]{4}),([0-9a-f]{4})\) (\S\S) .*#\s*(u/l|\d+),\s*\d+)");
  std::smatch m;
  bool inDataSet = false;
  bool inPixelSequence = false;
  const std::regex start(R"(^ *\([0-9a-f]{4},[0-9a-f]{4}\) )");
  std::string pending;  // a value with line breaks spreads one element over several lines
  while (std::getline(in, line)) {
    if (line.starts_with("# Dicom-Data-Set")) {
      inDataSet = true;
      continue;
    }
    if (!inDataSet) continue;
    std::replace(line.begin(), line.end(), '\r', ' ');
    if (!pending.empty() && !std::regex_search(line, start)) line = pending + " " + line;
    pending.clear();
    if (!std::regex_search(line, m, re)) {
      if (std::regex_search(line, start)) pending = line;
      continue;
    }
    Rec r{static_cast<int>(m[1].length() / 2), std::string(m[2]) + "," + std::string(m[3]), m[4],
          m[5] == "u/l" ? -1L : std::stol(m[5])};
    if (r.vr == "na" || r.vr == "pi") r.vr = "--";
    if (isDelimiter(r.tag)) ++r.level;
    if (r.tag.ends_with(",0000") || r.tag == "fffc,fffc") continue;
    out.push_back(r);
    if (r.level == 0 && r.tag == "7fe0,0010") {
      if (r.vl != -1) break;
      inPixelSequence = true;
    }
    if (inPixelSequence && r.level == 1 && r.tag == "fffe,e0dd") break;
  }
  return out;
}

// VRs that differ only where the dictionary allows several and each side chose one.
bool compatibleVR(const Rec& ours, const Rec& theirs, bool implicitVR) {
  if (ours.vr == theirs.vr) return true;
  // DCMTK shows every pixel sequence as OB, whatever VR the file gave it.
  if (ours.tag == "7fe0,0010" && ours.vl == -1 && ours.vr == "OW" && theirs.vr == "OB") return true;
  if (!implicitVR) return false;
  const bool privateTag = (std::stoi(ours.tag.substr(0, 4), nullptr, 16) & 1) == 1;
  if (ours.vr == "UN" && privateTag) return true;  // DCMTK also knows private dictionaries
  const std::set<std::string> words{"US", "SS", "XS", "OW", "OB"};
  return words.count(ours.vr) && words.count(theirs.vr);
}

// Sequences and items carry an undefined length in memory whatever the file said.
bool lengthCompared(const Rec& r) {
  return r.vr != "SQ" && !(r.tag == "fffe,e000" && r.vr == "--" && r.level > 1);
}

struct Outcome {
  bool parsed = false;
  std::string message;   // dcm-walk's message when it failed
  std::string mismatch;  // first difference from dcmdump
};

Outcome compareWithDcmdump(const fs::path& file) {
  Outcome o;
  const Run walk = run(quoted(DCM_WALK) + " " + quoted(file));
  if (walk.exitCode != 0) {
    o.message = walk.out.substr(0, walk.out.find('\n'));
    return o;
  }
  o.parsed = true;
  const Run dump = run("dcmdump -q -dc " + quoted(file));
  const bool implicitVR =
      dump.out.find("# Used TransferSyntax: Little Endian Implicit") != std::string::npos;
  const std::vector<Rec> ours = parseWalk(walk.out);
  const std::vector<Rec> theirs = parseDcmdump(dump.out);
  const size_t n = std::min(ours.size(), theirs.size());
  for (size_t i = 0; i < n; ++i) {
    const Rec& a = ours[i];
    const Rec& b = theirs[i];
    // The pixel data fragments' first item in ours sits at level 1, like dcmdump's.
    const bool same =
        a.level == b.level && a.tag == b.tag && compatibleVR(a, b, implicitVR) &&
        (!lengthCompared(a) || a.vl == b.vl || (a.tag == "fffe,e000" && a.level == 1));
    if (!same) {
      o.mismatch = "record " + std::to_string(i) + ": ours " + show(a) + ", dcmdump " + show(b);
      return o;
    }
  }
  if (ours.size() != theirs.size()) {
    o.mismatch = "ours " + std::to_string(ours.size()) + " records, dcmdump " +
                 std::to_string(theirs.size());
  }
  return o;
}

// Sample files our reader rejects: the fixed text, then why in words.
struct ExpectedFailure {
  std::string fixed;
  std::string words;  // found in the words after the fixed text
};
const std::map<std::string, ExpectedFailure> kExpectedFailures = {
    {"693_J2KI.dcm", {"Exception: unknown transfer syntax.", "JPEG 2000"}},
    {"GDCMJ2K_TextGBR.dcm", {"Exception: unknown transfer syntax.", "JPEG 2000"}},
    {"J2K_pixelrep_mismatch.dcm", {"Exception: unknown transfer syntax.", "JPEG 2000"}},
    {"JPEG2000-embedded-sequence-delimiter.dcm",
     {"Exception: unknown transfer syntax.", "JPEG 2000"}},
    {"JPEG2000.dcm", {"Exception: unknown transfer syntax.", "JPEG 2000"}},
    {"MR_small_jp2klossless.dcm", {"Exception: unknown transfer syntax.", "JPEG 2000"}},
    {"MR_small_jpeg_ls_lossless.dcm", {"Exception: unknown transfer syntax.", "JPEG-LS"}},
    {"SC_rgb_gdcm_KY.dcm", {"Exception: unknown transfer syntax.", "JPEG 2000"}},
    {"image_dfl.dcm", {"Exception: unknown transfer syntax.", "deflated"}},
    // pixel data cut short
    {"MR_truncated.dcm", {"Exception:ReadLitLongVL_Disk.", "longer than the"}},
    // sequence cut short
    {"rtplan_truncated.dcm", {"Exception:ReadLitLongVL_Disk.", "longer than the"}},
    // corrupt meta; dcmdump fails too
    {"SC_rgb_jpeg.dcm", {"Exception:ReadLitShortVL_Disk.", "longer than the"}},
    // starts mid-element; dcmdump fails too
    {"no_meta.dcm", {"Exception: unknown transfer syntax.", "no file meta information"}},
};

// Files of every pixel layout and structure that dcmdump reads: each must walk like dcmdump (the
// whole sample folder is compared below; these are the ones a reader most easily gets wrong).
const char* const kMustWalk[] = {
    "UN_sequence.dcm",   // a private UN sequence of undefined length
    "rtdose.dcm",        // 32-bit multi-frame dose grid
    "rtdose_expb.dcm",   // the same, big endian
    "liver_1frame.dcm",  // 1 bit allocated
    "meta_missing_tsyntax.dcm",
    "nested_priv_SQ.dcm",
    "badVR.dcm",
};

// Files where we read more than dcmdump shows: an implicit private element whose value starts
// with an item is a sequence to us, unknown bytes to DCMTK.
const std::map<std::string, std::string> kExpectedDifferences = {
    {"priv_SQ.dcm", "record 1: ours 0 (3f03,1001) SQ -1, dcmdump 0 (3f03,1001) ?? 166"},
};

class PeerCheck : public ::testing::Test {
 protected:
  void SetUp() override { VELMORA_REQUIRE_TOOLS("dcmdump"); }
};

TEST_F(PeerCheck, PydicomSampleFiles) {
  if (!fs::is_directory(kSamples)) VELMORA_SKIP_MISSING("pydicom's sample files are not installed");
  int parsed = 0;
  std::set<std::string> mustWalk(std::begin(kMustWalk), std::end(kMustWalk));
  for (const auto& entry : fs::directory_iterator(kSamples)) {
    if (entry.path().extension() != ".dcm") continue;
    const std::string name = entry.path().filename();
    SCOPED_TRACE(name);
    const Outcome o = compareWithDcmdump(entry.path());
    const auto expected = kExpectedFailures.find(name);
    if (expected != kExpectedFailures.end()) {
      EXPECT_FALSE(o.parsed);
      EXPECT_EQ(o.message.substr(0, expected->second.fixed.size()), expected->second.fixed);
      EXPECT_NE(o.message.find(expected->second.words, expected->second.fixed.size()),
                std::string::npos)
          << o.message;
      continue;
    }
    EXPECT_TRUE(o.parsed) << o.message;
    mustWalk.erase(name);
    const auto difference = kExpectedDifferences.find(name);
    EXPECT_EQ(o.mismatch, difference == kExpectedDifferences.end() ? "" : difference->second);
    parsed += o.parsed;
  }
  EXPECT_GE(parsed, 30);
  EXPECT_TRUE(mustWalk.empty()) << "missing sample files: " << mustWalk.size();
}

// Re-saved with the DICOM writer to each native syntax, files of any pixel layout keep every pixel
// value (pydicom compares the arrays) and pass dcmdump.
TEST_F(PeerCheck, AnyLayoutResavesLosslessly) {
  if (!fs::is_directory(kSamples)) VELMORA_SKIP_MISSING("pydicom's sample files are not installed");
  const fs::path dir = fs::temp_directory_path() / ("dcm-walk-resave-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string pairs;
  for (const char* name :
       {"rtdose.dcm", "rtdose_expb.dcm", "liver_1frame.dcm", "liver_expb_1frame.dcm"}) {
    for (int target : {1, 2, 3}) {
      SCOPED_TRACE(std::string(name) + " to " + std::to_string(target));
      const fs::path out = dir / (std::to_string(target) + "_" + name);
      const velmora::test::ToolRun save =
          run(quoted(DCM_WALK) + " " + quoted((kSamples / name).string()) + " --save " +
              quoted(out.string()) + " " + std::to_string(target));
      ASSERT_EQ(save.exitCode, 0) << save.out.substr(save.out.rfind('\n', save.out.size() - 2) + 1);
      const velmora::test::ToolRun dump =
          velmora::test::runTool("dcmdump +fo -q " + quoted(out.string()) + " >/dev/null");
      EXPECT_EQ(dump.exitCode, 0);
      EXPECT_EQ(dump.out, "");  // no warnings either
      pairs += quoted((kSamples / name).string()) + " " + quoted(out.string()) + " ";
    }
  }
  // One python process compares every pair.
  const velmora::test::ToolRun compare = velmora::test::runTool(
      "/usr/bin/python3 -c 'import sys, numpy, pydicom\n"
      "a = sys.argv[1:]\n"
      "for i in range(0, len(a), 2):\n"
      "    x, y = (pydicom.dcmread(f) for f in a[i:i + 2])\n"
      "    same = numpy.array_equal(x.pixel_array, y.pixel_array) and "
      "int(y.get(\"NumberOfFrames\", 1)) == int(x.get(\"NumberOfFrames\", 1))\n"
      "    print(\"same\" if same else \"differs \" + a[i + 1])\n' " +
      pairs);
  EXPECT_EQ(compare.exitCode, 0) << compare.out;
  EXPECT_EQ(compare.out.find("differs"), std::string::npos) << compare.out;
  EXPECT_EQ(std::count(compare.out.begin(), compare.out.end(), '\n'), 12) << compare.out;
  fs::remove_all(dir);
}

// RGB frames as a planar file holds them are not written under any target: the save is refused
// with its reason and nothing is written.
TEST_F(PeerCheck, PlanarColourSaveIsRefusedWithItsReason) {
  const fs::path sample = kSamples / "ExplVR_BigEnd.dcm";
  if (!fs::exists(sample)) VELMORA_SKIP_MISSING("pydicom's sample files are not installed");
  const fs::path out =
      fs::temp_directory_path() / ("dcm-walk-planar-" + std::to_string(getpid()) + ".dcm");
  for (int target : {1, 2, 3, 4, 522}) {
    SCOPED_TRACE(target);
    const velmora::test::ToolRun save =
        run(quoted(DCM_WALK) + " " + quoted(sample.string()) + " --save " + quoted(out.string()) +
            " " + std::to_string(target));
    EXPECT_EQ(save.exitCode, 1);
    EXPECT_NE(save.out.find("cannot save: the frames are held plane by plane"), std::string::npos)
        << save.out.substr(save.out.rfind('\n', save.out.size() - 2) + 1);
    EXPECT_FALSE(fs::exists(out));
  }
}

// Nothing writes to the pipe: a reader opening it the ordinary way would wait for a writer.
TEST_F(PeerCheck, NamedPipeFailsAtOnce) {
  const fs::path pipe = fs::temp_directory_path() / ("dcm-walk-pipe-" + std::to_string(getpid()));
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const velmora::test::ToolRun walk =
      velmora::test::runTool("timeout 10 " + quoted(DCM_WALK) + " " + quoted(pipe.string()));
  fs::remove(pipe);
  EXPECT_EQ(walk.exitCode, 1);  // not timeout's 124
  EXPECT_EQ(walk.out, "Exception: not a regular file.\n");
}

// A dump with nested sequences of both length kinds, private data and an empty sequence.
const char* kDump = R"((0008,0016) UI =SecondaryCaptureImageStorage
(0008,0018) UI [1.2.826.0.1.3680043.2.1125.1.1]
(0008,0060) CS [OT]
(0008,1140) SQ (Sequence with undefined length)
  (fffe,e000) na (Item with undefined length)
    (0008,1150) UI =CTImageStorage
    (0008,1155) UI [1.2.3.4]
    (0040,a730) SQ (Sequence with undefined length)
      (fffe,e000) na (Item with undefined length)
        (0040,a040) CS [TEXT]
        (0040,a160) UT [some text]
      (fffe,e00d) na (ItemDelimitationItem)
    (fffe,e0dd) na (SequenceDelimitationItem)
  (fffe,e00d) na (ItemDelimitationItem)
  (fffe,e000) na (Item with undefined length)
    (0008,1150) UI =MRImageStorage
  (fffe,e00d) na (ItemDelimitationItem)
(fffe,e0dd) na (SequenceDelimitationItem)
(0008,1115) SQ (Sequence with undefined length)
(fffe,e0dd) na (SequenceDelimitationItem)
(0009,0010) LO [ACME]
(0009,1001) LO [private value]
(0010,0010) PN [Doe^John]
(0018,6011) SQ (Sequence with undefined length)
  (fffe,e000) na (Item with undefined length)
    (0018,6012) US 1
    (0018,6014) US 2
    (0018,6018) UL 0
    (0018,602c) FD 0.5
  (fffe,e00d) na (ItemDelimitationItem)
(fffe,e0dd) na (SequenceDelimitationItem)
(0028,0002) US 1
(0028,0004) CS [MONOCHROME2]
(0028,0010) US 4
(0028,0011) US 4
(0028,0100) US 8
(0028,0101) US 8
(0028,0102) US 7
(0028,0103) US 0
(7fe0,0010) OB 00\01\02\03\04\05\06\07\08\09\0a\0b\0c\0d\0e\0f
)";

TEST_F(PeerCheck, FilesMadeWithDcmtk) {
  VELMORA_REQUIRE_TOOLS("dump2dcm", "dcmconv", "dcmcjpeg", "dcmcrle");
  const fs::path dir = fs::temp_directory_path() / ("dcm-walk-peer-" + std::to_string(getpid()));
  fs::create_directories(dir);
  { std::ofstream(dir / "nested.dump") << kDump; }
  struct Make {
    std::string name;
    std::string command;  // writes dir/name
  };
  const std::string d = quoted(dir.string()) + "/";
  std::vector<Make> makes = {
      {"nested.dcm", "dump2dcm " + d + "nested.dump " + d + "nested.dcm"},
      {"nested_ti.dcm", "dcmconv +ti " + d + "nested.dcm " + d + "nested_ti.dcm"},
      {"nested_tb.dcm", "dcmconv +tb " + d + "nested.dcm " + d + "nested_tb.dcm"},
      {"nested_el.dcm", "dcmconv +te +e -g " + d + "nested.dcm " + d + "nested_el.dcm"},
      {"nested_ti_el.dcm", "dcmconv +ti +e +g " + d + "nested.dcm " + d + "nested_ti_el.dcm"},
      {"nested_rle.dcm", "dcmcrle " + d + "nested.dcm " + d + "nested_rle.dcm"},
      {"nested_jpeg.dcm", "dcmcjpeg +eb " + d + "nested.dcm " + d + "nested_jpeg.dcm"},
      {"nested_nometa.dcm", "dcmconv -F +te " + d + "nested.dcm " + d + "nested_nometa.dcm"},
      {"nested_nometa_ti.dcm", "dcmconv -F +ti " + d + "nested.dcm " + d + "nested_nometa_ti.dcm"},
  };
  if (fs::is_directory(kSamples)) {
    const auto sample = [&](const char* f) { return quoted((kSamples / f).string()) + " "; };
    makes.insert(
        makes.end(),
        {
            {"ct_ti.dcm", "dcmconv +ti " + sample("CT_small.dcm") + d + "ct_ti.dcm"},
            {"ct_tb.dcm", "dcmconv +tb " + sample("CT_small.dcm") + d + "ct_tb.dcm"},
            {"ct_te.dcm", "dcmconv +te " + sample("MR_small_bigendian.dcm") + d + "ct_te.dcm"},
            {"ct_jpeg_sv1.dcm", "dcmcjpeg " + sample("CT_small.dcm") + d + "ct_jpeg_sv1.dcm"},
            {"ct_jpeg_lossless.dcm",
             "dcmcjpeg +el " + sample("CT_small.dcm") + d + "ct_jpeg_lossless.dcm"},
            {"mr_rle.dcm", "dcmcrle " + sample("MR_small.dcm") + d + "mr_rle.dcm"},
            {"rgb_jpeg.dcm", "dcmcjpeg +eb " + sample("SC_rgb_small_odd.dcm") + d + "rgb_jpeg.dcm"},
            {"rgb_rle.dcm", "dcmcrle " + sample("SC_rgb_small_odd.dcm") + d + "rgb_rle.dcm"},
            {"rtplan_te.dcm", "dcmconv +te " + sample("rtplan.dcm") + d + "rtplan_te.dcm"},
            {"rtstruct_tb.dcm", "dcmconv +tb " + sample("rtstruct.dcm") + d + "rtstruct_tb.dcm"},
            {"sr_ti.dcm", "dcmconv +ti " + sample("test-SR.dcm") + d + "sr_ti.dcm"},
            {"ecg_tb.dcm", "dcmconv +tb " + sample("waveform_ecg.dcm") + d + "ecg_tb.dcm"},
        });
  }
  for (const Make& make : makes) {
    SCOPED_TRACE(make.name);
    ASSERT_EQ(run(make.command).exitCode, 0) << make.command;
    const Outcome o = compareWithDcmdump(dir / make.name);
    EXPECT_TRUE(o.parsed) << o.message;
    EXPECT_EQ(o.mismatch, "");
  }
  fs::remove_all(dir);
}

}  // namespace
