// Files made by DCMTK and pydicom's samples go through the network control (load, save in their
// own syntax): the output passes dcmdump's file format check and holds the same elements as the
// input, pixel bytes included (compared by pydicom, group lengths aside).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "dcm_bytes.h"
#include "peer_files.h"
#include "same_elements.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace velmora::network {
namespace {

namespace fs = std::filesystem;
using velmora::test::quoted;
using velmora::test::runTool;

// pydicom's sample directory as installed by the system package; a case whose sample is absent
// here is skipped instead of failed.
const fs::path kSamples = "/usr/lib/python3/dist-packages/pydicom/data/test_files";

// One converted file per case: name becomes the test's suffix, and sample, a file name under
// kSamples, is both the source for make and the converter's input when make is empty.
struct PeerCase {
  const char* name;
  std::string make;  // shell command writing "$IN" (empty: the sample file itself)
  const char* sample;
};

class ConvertPeer : public testing::TestWithParam<PeerCase> {
 protected:
  void SetUp() override {
    VELMORA_REQUIRE_TOOLS("dcmdump", "dcmconv", "/usr/bin/python3");
    // Emplaced here, not built with the fixture, so no scratch directory is made before the tool
    // check has run.
    scratch_.emplace();
    // A copy of the path; its files go away when scratch_ is destroyed with the fixture.
    dir_ = scratch_->path();
  }
  std::optional<velmora::platform::test::TempDir> scratch_;
  fs::path dir_;
};

TEST_P(ConvertPeer, SavesWhatItLoaded) {
  const PeerCase& c = GetParam();
  const fs::path sample = kSamples / c.sample;
  if (!fs::exists(sample)) VELMORA_SKIP_MISSING(sample.string() + " missing");
  fs::path in = sample;
  // With a make command, the converter reads a file produced in the scratch directory instead of
  // the sample.
  if (!c.make.empty()) {
    in = dir_ / "in.dcm";
    // SRC and IN are set as shell variables by assignment before "&&", so only expansions such as
    // "$SRC" in the command line see them; the scripts get them as arguments.
    const auto made = runTool("SRC=" + quoted(sample) + " IN=" + quoted(in) + " && " + c.make);
    ASSERT_EQ(made.exitCode, 0) << made.out;
  }
  const fs::path out = dir_ / "out.dcm";
  // Converted files keep the input's transfer syntax, so each case also tests writing that syntax.
  const auto converted = runTool(quoted(TESSARO_CONVERT) + " " + quoted(in) + " " + quoted(out));
  ASSERT_EQ(converted.exitCode, 0) << converted.out;

  // +fo reads the output as a file with meta header; the dump goes to /dev/null, so any text left
  // in check.out is a report from dcmdump and fails the case even with exit code 0.
  const auto check = runTool("dcmdump +fo -q " + quoted(out) + " >/dev/null");
  EXPECT_EQ(check.exitCode, 0);
  EXPECT_EQ(check.out, "");
  // One "sent received" pair: in is the file before conversion, so for made cases the comparison
  // is against the made file, not the sample.
  const auto compare = runTool("/usr/bin/python3 -c " + quoted(test::kSameElementsScript) + " " +
                               quoted(in) + " " + quoted(out));
  EXPECT_EQ(compare.exitCode, 0) << compare.out;
}

// Writes IN as SRC with private elements and a sequence after the pixel data.
const std::string kAddAfter =
    "/usr/bin/python3 -c " + quoted(test::kAddElementsAfterPixelDataScript) + " \"$SRC\" \"$IN\"";

// A 2-row, 3-column, 8-bit monochrome image whose six pixel bytes match 2 × 3 × 1; dump2dcm +te
// writes it in explicit VR little endian. SRC is not read, so the sample named in its case only
// gates the skip.
const char* const kDump =
    R"(printf '%s\n' '(0008,0016) UI =SecondaryCaptureImageStorage' '(0008,0018) UI [1.2.3.4.5]' '(0010,0010) PN [Doe^Jane]' '(0028,0002) US 1' '(0028,0004) CS [MONOCHROME2]' '(0028,0010) US 2' '(0028,0011) US 3' '(0028,0100) US 8' '(0028,0101) US 8' '(0028,0102) US 7' '(0028,0103) US 0' '(7fe0,0010) OB 01\02\03\04\05\06' > "$IN.txt" && dump2dcm -q +te "$IN.txt" "$IN")";

// The lambda names each case after PeerCase::name, so names must be unique and valid in a test
// name.
INSTANTIATE_TEST_SUITE_P(
    Files, ConvertPeer,
    testing::Values(
        PeerCase{"CtExplicitLittle", "", "CT_small.dcm"},
        PeerCase{"MrBigEndian", "", "MR_small_bigendian.dcm"},
        PeerCase{"MrImplicit", "", "MR_small_implicit.dcm"},
        PeerCase{"MrRle", "", "MR_small_RLE.dcm"}, PeerCase{"RgbRle", "", "SC_rgb_rle.dcm"},
        PeerCase{"JpegExtended", "", "JPGExtended.dcm"},
        PeerCase{"RgbJpegDcmtk", "", "SC_rgb_jpeg_dcmtk.dcm"},
        PeerCase{"RgbOdd", "", "SC_rgb_small_odd.dcm"},
        PeerCase{"DcmconvImplicit", "dcmconv +ti \"$SRC\" \"$IN\"", "CT_small.dcm"},
        PeerCase{"DcmconvExplicit", "dcmconv +te \"$SRC\" \"$IN\"", "MR_small_implicit.dcm"},
        PeerCase{"DcmconvBigEndian", "dcmconv +tb \"$SRC\" \"$IN\"", "CT_small.dcm"},
        PeerCase{"DcmconvGroupLengths", "dcmconv +te +g \"$SRC\" \"$IN\"", "CT_small.dcm"},
        PeerCase{"DcmcjpegLossless", "dcmcjpeg \"$SRC\" \"$IN\"", "CT_small.dcm"},
        PeerCase{"DcmcjpegBaseline", "dcmcjpeg +eb \"$SRC\" \"$IN\"", "SC_rgb_small_odd.dcm"},
        PeerCase{"DcmcrleRgb", "dcmcrle \"$SRC\" \"$IN\"", "SC_rgb_small_odd.dcm"},
        PeerCase{"DcmcrleCt", "dcmcrle \"$SRC\" \"$IN\"", "CT_small.dcm"},
        PeerCase{"Dump2dcm", kDump, "CT_small.dcm"},
        PeerCase{"AfterPixelDataExplicit", kAddAfter, "CT_small.dcm"},
        PeerCase{"AfterPixelDataImplicit", kAddAfter, "MR_small_implicit.dcm"},
        PeerCase{"AfterPixelDataBigEndian", kAddAfter, "MR_small_bigendian.dcm"},
        PeerCase{"AfterPixelDataJpeg", kAddAfter, "SC_rgb_jpeg_dcmtk.dcm"},
        PeerCase{"AfterPixelDataRle", kAddAfter, "MR_small_RLE.dcm"}),
    [](const auto& info) { return std::string(info.param.name); });

// Delimiters may carry any length field; a save writes 0 there and counts 8 bytes each, so a
// file of a few hundred bytes converts in a few megabytes whatever those fields hold.
TEST(ConvertPeerLimits, HugeDelimiterLengthsConvertInAFewMegabytes) {
  // GNU time with -f %M reports the peak resident size in kilobytes.
  VELMORA_REQUIRE_TOOLS("dcmdump", "/usr/bin/time", "/usr/bin/python3");
  const velmora::platform::test::TempDir scratch;
  const fs::path& dir = scratch.path();
  const fs::path in = dir / "in.dcm", out = dir / "out.dcm", peak = dir / "peak.txt";
  ASSERT_EQ(
      runTool("/usr/bin/python3 -c " + quoted(test::kHugeDelimiterLengthsScript) + " " + quoted(in))
          .exitCode,
      0);
  // Under 400 bytes: three sequences, each with one item holding one UID.
  EXPECT_LT(fs::file_size(in), 400u);
  // -o puts the peak into its own file, away from the converter's output.
  const auto converted = runTool("/usr/bin/time -f %M -o " + quoted(peak) + " " +
                                 quoted(TESSARO_CONVERT) + " " + quoted(in) + " " + quoted(out));
  EXPECT_EQ(converted.exitCode, 0) << converted.out;
  std::ifstream peakIn(peak);
  // -1 stays when the peak file is missing or unreadable, which the next check fails.
  long peakKb = -1;
  peakIn >> peakKb;
  EXPECT_GT(peakKb, 0);
  // 200 × 1024 KB is 200 MiB.
  EXPECT_LT(peakKb,
            200 * 1024);  // a Qt process's own size and a wide margin; the fault took gigabytes
  // Under 1000 bytes, so the delimiters were written back small, not as their huge lengths.
  EXPECT_LT(fs::file_size(out), 1000u);
  EXPECT_EQ(runTool("dcmdump +fo -q " + quoted(out)).exitCode, 0);
}

// A tag given twice (before and after the pixel data, one a later Bits Allocated of another
// value) is written once, by its first copy: dcmdump finds nothing twice and reads the first.
TEST(ConvertPeerLimits, ElementsGivenTwiceAreWrittenOnce) {
  VELMORA_REQUIRE_TOOLS("dcmdump");
  using namespace dicom::testing;
  const velmora::platform::test::TempDir scratch;
  const fs::path in = scratch.path() / "in.dcm", out = scratch.path() / "out.dcm";
  const Enc le = Enc::ExplicitLE;
  // Patient's Name comes twice before the pixel data, the second out of tag order; Bits Allocated
  // comes again with 16 after the 2 × 2 × 8-bit pixel data of four bytes.
  const Bytes file =
      part10("1.2.840.10008.1.2.1",
             cat({elem(le, 0x00080016, "UI", uid("1.2.840.10008.5.1.4.1.1.7")),
                  elem(le, 0x00080018, "UI", uid("1.2.3.4.57")),
                  elem(le, 0x00100010, "PN", text("Doe^Jane")), us(le, 0x00280002, 1),
                  elem(le, 0x00280004, "CS", text("MONOCHROME2")), us(le, 0x00280010, 2),
                  us(le, 0x00280011, 2), us(le, 0x00280100, 8), us(le, 0x00280101, 8),
                  us(le, 0x00280102, 7), us(le, 0x00280103, 0),
                  elem(le, 0x00100010, "PN", text("Roe^Richard")),
                  elem(le, 0x7FE00010, "OB", Bytes{1, 2, 3, 4}), us(le, 0x00280100, 16)}));
  // The temporary stream is closed at the end of this statement, before the converter reads the
  // file.
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  const auto converted = runTool(quoted(TESSARO_CONVERT) + " " + quoted(in) + " " + quoted(out));
  ASSERT_EQ(converted.exitCode, 0) << converted.out;
  EXPECT_EQ(runTool("dcmdump +fo -q " + quoted(out)).exitCode, 0);
  // Without -q, any message dcmdump gives about a repeated tag is in the text searched below.
  const auto dump = runTool("dcmdump +fo " + quoted(out));
  EXPECT_EQ(dump.out.find("found twice"), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find("[Doe^Jane]"), std::string::npos) << dump.out;
  EXPECT_EQ(dump.out.find("Roe^Richard"), std::string::npos) << dump.out;
  // No "US 16" means the later Bits Allocated was dropped and only the first value, 8, remains.
  EXPECT_EQ(dump.out.find("US 16"), std::string::npos) << dump.out;
}

}  // namespace
}  // namespace velmora::network
