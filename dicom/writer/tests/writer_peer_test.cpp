// Peer checks of the writer against DCMTK: every file written is accepted by dcmdump, the group
// lengths equal dcmconv's, cross-endian saves dump the same values, RLE and JPEG output decodes
// with dcmdrle / dcmdjpeg to the source pixels, and pydicom's sample files round trip through
// sorvane-convert.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "dicom/core/dcm_data_dict.h"
#include "dicom/core/dcm_tags.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "writer_fixture.h"

namespace velmora::dicom {
namespace {

using namespace testing;
namespace fs = std::filesystem;
using velmora::test::quoted;
using velmora::test::runTool;
using velmora::test::ToolRun;

const fs::path kSamples = "/usr/lib/python3/dist-packages/pydicom/data/test_files";

std::optional<Bytes> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Lines of dcmdump's report that are errors.
std::string errorLines(const std::string& dump) {
  // Keeps every line that contains "E: " anywhere, so indented messages count as well. An empty
  // result means dcmdump reported no error. The tests check this alongside the exit code of the
  // quiet run.
  std::istringstream in(dump);
  std::string line, errors;
  while (std::getline(in, line))
    if (line.rfind("E: ", 0) == 0 || line.find("E: ") != std::string::npos) errors += line + "\n";
  return errors;
}

// dcmdump's lines for elements, without the meta group, keyed by nothing: in order.
std::vector<std::string> dataSetLines(const std::string& dump, bool groupLengthsOnly = false) {
  std::istringstream in(dump);
  std::string line;
  std::vector<std::string> out;
  while (std::getline(in, line)) {
    // dcmdump indents nested elements, so the tag is looked for after the leading spaces. The line
    // itself is kept with its indentation, so two dumps compare equal only when their nesting
    // matches.
    const size_t start = line.find_first_not_of(' ');
    // Drops lines that do not start with a tag, such as headings and blank lines, and every 0002
    // meta element, so only the data set is compared.
    if (start == std::string::npos || line[start] != '(' || line.compare(start, 6, "(0002,") == 0)
      continue;
    // "(gggg," is six characters, so the element number starts at start + 6. With
    // groupLengthsOnly, only element 0000 of each group is kept: the group length, such as
    // "(0008,0000)".
    if (groupLengthsOnly && line.compare(start + 6, 4, "0000") != 0) continue;
    out.push_back(line);
  }
  return out;
}

// Fixture that gives each test a scratch directory and a save helper. A failed save is recorded as
// a test failure, but the path is still returned, so the tool run that follows reports on the
// missing file.
class WriterPeerTest : public ::testing::Test {
 protected:
  std::string save(const LoadedImage& image, const SaveAsDicomArgs& args, const std::string& name) {
    const fs::path path = dir_ / name;
    std::string why;
    EXPECT_TRUE(SaveAsDicom(path, image.saveSource(), args, &why)) << name << ": " << why;
    return path.string();
  }

  // scratch_ is declared before dir_, so it is constructed first and dir_ binds to a path that
  // already exists. Swapping the two members would bind dir_ to an object not yet built.
  velmora::platform::test::TempDir scratch_;
  const std::filesystem::path& dir_ = scratch_.path();
};

// Gray 8-bit, gray 16-bit and RGB images with one, two or three frames. The third field is the
// frame count, which the tests copy into CurrentFrame.
const ImageSpec kPeerSpecs[] = {
    {"Gray8", Kind::Gray8, 1, 16, 12}, {"Gray16", Kind::Gray16, 1, 12, 16},
    {"Rgb", Kind::Rgb8, 1, 16, 16},    {"Gray16x3", Kind::Gray16, 3, 8, 8},
    {"Gray8x2", Kind::Gray8, 2, 9, 7},
};

// dcmdump's read-syntax option for written codes 1 to 3, indexed by that code. Index 0 is never
// reached, because a file without meta whose written code is above 3 is skipped.
const char* kReadXfer[] = {"", "-ti", "-te", "-tb"};

TEST_F(WriterPeerTest, DcmdumpAcceptsEveryFile) {
  VELMORA_REQUIRE_TOOLS("dcmdump");
  // Counts the files checked. With meta every combination runs: 5 specs × 6 targets × 4 flag sets
  // = 120 files. Getting past 150 therefore also needs the native saves without meta.
  int checked = 0;
  for (const ImageSpec& spec : kPeerSpecs) {
    LoadedImage image = load(nativeFile(spec, Enc::ExplicitLE, /*definedSequences=*/false));
    // Setting CurrentFrame to spec.frames makes the last frame current.
    // RleAndJpegOutputDecodesWithDcmtk shows this by expecting frames.back() alone when only the
    // current frame is saved.
    image.CurrentFrame = spec.frames;
    for (int target : {1, 2, 3, 4, 5, 522}) {
      for (int flags = 0; flags < 8; ++flags) {
        // The three low bits of flags cover all eight combinations: bit 0 writes the file meta,
        // bit 1 writes group lengths, bit 2 saves only the current frame.
        const bool meta = flags & 1, lengths = flags & 2, current = flags & 4;
        // The code actually written depends on bits allocated as well as on the target, so the
        // skip and the dcmdump options go by written, not by target.
        const int written = SaveTargetCode(target, bitsAllocated(spec.kind));
        // Without meta only the native syntaxes can be named to dcmdump.
        if (!meta && written > 3) continue;
        const std::string name =
            std::string(spec.name) + "_" + std::to_string(target) + "_" + std::to_string(flags);
        SCOPED_TRACE(name);
        const std::string path =
            save(image, saveArgs(target, meta, lengths, current), name + ".dcm");
        // With meta, dcmdump reads the file with "+fo". Without meta it has to be told the syntax,
        // taken from kReadXfer.
        const std::string options = meta ? "+fo" : std::string("-f ") + kReadXfer[written];
        // The quiet run must exit 0 and shows its output on failure. The second, full run is
        // scanned for error lines.
        const ToolRun quiet = runTool("dcmdump " + options + " -q " + quoted(path));
        EXPECT_EQ(quiet.exitCode, 0) << quiet.out;
        const ToolRun full = runTool("dcmdump " + options + " " + quoted(path));
        EXPECT_EQ(errorLines(full.out), "");
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 150);
}

TEST_F(WriterPeerTest, AwkwardDataSetsAreSavedAsFilesDcmdumpReads) {
  VELMORA_REQUIRE_TOOLS("dcmdump");
  int checked = 0;
  for (const AwkwardDataSet& c : awkwardDataSets()) {
    const LoadedImage image = load(c.file);
    for (int target : {1, 2, 3, 4, 5, 522}) {
      for (bool groupLengths : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << c.name << " to " << target << (groupLengths ? " with group lengths" : ""));
        // Every combination overwrites the same path.
        const fs::path path = dir_ / "awkward.dcm";
        std::string why;
        // A refused save is accepted only for data sets that carry pixel data. For any other data
        // set the refusal fails the test with the reason.
        if (!SaveAsDicom(path, image.saveSource(), saveArgs(target, true, groupLengths), &why)) {
          EXPECT_TRUE(c.hasPixelData) << why;
          continue;
        }
        const ToolRun quiet = runTool("dcmdump +fo -q " + quoted(path.string()));
        EXPECT_EQ(quiet.exitCode, 0) << quiet.out;
        const ToolRun full = runTool("dcmdump +fo " + quoted(path.string()));
        EXPECT_EQ(errorLines(full.out), "");
        // Each tag is written once, also where the source gives it twice.
        EXPECT_EQ(full.out.find("found twice"), std::string::npos) << full.out;
        // dcmdump's report must also never mention "ascending", which checks that elements are
        // written in tag order.
        EXPECT_EQ(full.out.find("ascending"), std::string::npos) << full.out;
        // The private creator read from an implicit VR source must come out as LO with its value
        // whenever the output carries VRs, that is, for every target except 1.
        if (std::string(c.name) == "PrivateCreatorFromImplicit" && target != 1) {
          EXPECT_NE(full.out.find("(0029,0010) LO [ACME 1.1]"), std::string::npos) << full.out;
        }
        const auto bytes = ReadWholeFile(path.string());
        LoadedImage back;
        // Each saved file must also load again through LoadImageForSave, the writer's own reader.
        ASSERT_TRUE(bytes && LoadImageForSave(*bytes, back, &why)) << why;
        ++checked;
      }
    }
  }
  // Only successful saves are counted, so refused ones do not help reach the minimum of 61.
  EXPECT_GT(checked, 60);
}

TEST_F(WriterPeerTest, GroupLengthsEqualDcmconvs) {
  VELMORA_REQUIRE_TOOLS("dcmdump", "dcmconv");
  // Uses only the Gray16, Rgb and Gray16x3 specs. The true passed to nativeFile is its
  // definedSequences argument.
  for (const ImageSpec& spec : {kPeerSpecs[1], kPeerSpecs[2], kPeerSpecs[3]}) {
    const LoadedImage image = load(nativeFile(spec, Enc::ExplicitLE, true));
    for (int target : {1, 2, 3, 4, 522}) {
      SCOPED_TRACE(std::string(spec.name) + " to " + std::to_string(target));
      const std::string ours = save(image, saveArgs(target, true, true), "ours.dcm");
      const std::string theirs = (dir_ / "theirs.dcm").string();
      // dcmconv rewrites our file with recalculated group lengths (+g=). Comparing its lengths
      // line by line with ours checks every length our writer computed, nested ones included.
      const ToolRun conv = runTool("dcmconv +g= -e " + quoted(ours) + " " + quoted(theirs));
      ASSERT_EQ(conv.exitCode, 0) << conv.out;
      const auto ourLengths = dataSetLines(runTool("dcmdump +fo " + quoted(ours)).out, true);
      // At least four groups must carry a group length.
      EXPECT_GE(ourLengths.size(), 4u);
      EXPECT_EQ(ourLengths, dataSetLines(runTool("dcmdump +fo " + quoted(theirs)).out, true));
    }
  }
}

TEST_F(WriterPeerTest, NestedGroupLengthsOfRandomDataSetsEqualDcmconvs) {
  VELMORA_REQUIRE_TOOLS("dcmdump", "dcmconv");
  // Twelve fixed seeds give nested data sets that a fixed image lacks, and each failure can be
  // reproduced from its seed.
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    RandomDataSet random(seed);
    TDcmDataSet ds;
    // The data set holds only what RandomDataSet fills in. The SaveSource points at it and has no
    // pixel frames of its own.
    random.fill(ds.ElemList, 0, 0);
    SaveSource s;
    s.DataSet = &ds;
    // The source syntax is labelled 1 + seed % 3. Seed 1 gives 2, seed 2 gives 3 and seed 3 gives
    // 1, cycling over the three native codes.
    s.TransferSyntax = int(1 + seed % 3);
    for (int target : {1, 2, 3}) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " to " << target);
      const std::string ours = (dir_ / "ours.dcm").string();
      std::string why;
      ASSERT_TRUE(SaveAsDicom(ours, s, saveArgs(target, true, true), &why)) << why;
      const std::string theirs = (dir_ / "theirs.dcm").string();
      const ToolRun conv = runTool("dcmconv +g= -e " + quoted(ours) + " " + quoted(theirs));
      ASSERT_EQ(conv.exitCode, 0) << conv.out;
      const auto ourLengths = dataSetLines(runTool("dcmdump +fo " + quoted(ours)).out, true);
      EXPECT_FALSE(ourLengths.empty());
      EXPECT_EQ(ourLengths, dataSetLines(runTool("dcmdump +fo " + quoted(theirs)).out, true));
    }
  }
}

TEST_F(WriterPeerTest, CrossEndianSavesDumpTheSameValues) {
  VELMORA_REQUIRE_TOOLS("dcmdump");
  for (const ImageSpec& spec : kPeerSpecs) {
    SCOPED_TRACE(spec.name);
    for (Enc source : {Enc::ExplicitLE, Enc::ExplicitBE}) {
      // Each spec is loaded once from an explicit little-endian file and once from a big-endian
      // one, then saved as codes 2, 3 and 1.
      const LoadedImage image = load(nativeFile(spec, source, true));
      const auto little =
          dataSetLines(runTool("dcmdump +fo " + quoted(save(image, saveArgs(2), "le.dcm"))).out);
      const auto big =
          dataSetLines(runTool("dcmdump +fo " + quoted(save(image, saveArgs(3), "be.dcm"))).out);
      const auto implicit =
          dataSetLines(runTool("dcmdump +fo " + quoted(save(image, saveArgs(1), "il.dcm"))).out);
      EXPECT_GT(little.size(), 10u);
      // dcmdump prints values rather than raw bytes, so the little- and big-endian saves must dump
      // identical lines.
      EXPECT_EQ(little, big);
      // The implicit save must give the same number of lines. The loop below compares every line
      // except the last, the pixel data.
      ASSERT_EQ(little.size(), implicit.size());
      // Implicit VR: the same values; the 8-bit pixel data's VR may read as OW there.
      for (size_t i = 0; i + 1 < little.size(); ++i) EXPECT_EQ(little[i], implicit[i]);
    }
  }
}

// dcmdump's lines from the private group after the pixel data on, with the VR column and the
// item counts (which group lengths change) dropped: implicit VR files name private elements UN.
std::vector<std::string> linesAfterPixelData(const std::string& dump) {
  // Collects the lines from the top-level private group 7fe1 onward, for comparing what follows
  // the pixel data across saves.
  std::vector<std::string> out;
  bool after = false;
  for (std::string line : dataSetLines(dump)) {
    const size_t tag = line.find('(');
    // Only an unindented line starting "(7fe1" opens the range, so a 7fe1 tag inside a nested item
    // does not. Once set, after stays set for the rest of the dump.
    after |= line.compare(0, 5, "(7fe1") == 0;
    // Drops group length lines, so saves made with and without group lengths compare equal.
    if (!after || line.compare(tag + 6, 4, "0000") == 0) continue;
    // "(gggg,eeee)" is 11 characters. Erasing the next three removes the space and the two-letter
    // VR.
    line.erase(tag + 11, 3);
    // Removes item counts written as "#=" and a number, since group lengths change them.
    line = std::regex_replace(line, std::regex("#=[0-9]+"), "");
    out.push_back(line);
  }
  return out;
}

// Private elements and a Digital Signatures Sequence after the pixel data keep their values
// through every save.
TEST_F(WriterPeerTest, ElementsAfterPixelDataSurviveEverySave) {
  VELMORA_REQUIRE_TOOLS("dcmdump");
  for (const ImageSpec& spec : {kPeerSpecs[0], kPeerSpecs[3]}) {
    for (Enc enc : {Enc::ExplicitLE, Enc::ExplicitBE}) {
      const bool be = enc == Enc::ExplicitBE;
      // The four signature elements. 0400,0005 holds the number 1 in the file's byte order: {0, 1}
      // in big endian and {1, 0} in little endian.
      const Bytes signature = cat({elem(enc, 0x04000005, "US", be ? Bytes{0, 1} : Bytes{1, 0}),
                                   elem(enc, 0x04000100, "UI", uid("1.2.826.0.1.3680043.2.1")),
                                   elem(enc, 0x04000105, "DT", text("20240102030405")),
                                   elem(enc, 0x04000120, "OB", Bytes{1, 2, 3, 4, 5, 6})});
      // Appended after the native image: a private creator and a private element in group 7fe1, an
      // undefined-length sequence fffa,fffa holding one item with the four signature elements, and
      // eight zero bytes of fffc,fffc padding.
      const Bytes file = cat({nativeFile(spec, enc), elem(enc, 0x7FE10010, "LO", text("ACME 1.1")),
                              elem(enc, 0x7FE11001, "OB", Bytes{9, 8, 7, 6}),
                              undefinedSeq(enc, 0xFFFAFFFA, undefinedItem(enc, signature)),
                              elem(enc, 0xFFFCFFFC, "OB", Bytes(8, 0))});
      const std::string source = (dir_ / "source.dcm").string();
      std::ofstream(source, std::ios::binary)
          .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
      auto expected = linesAfterPixelData(runTool("dcmdump +fo " + quoted(source)).out);
      // Expects 11 lines: 7fe1,0010, 7fe1,1001, the sequence, its item, four elements, the item
      // and sequence delimiters, and the padding. On a mismatch the whole dump is printed.
      ASSERT_EQ(expected.size(), 11u) << runTool("dcmdump +fo " + quoted(source)).out;
      expected.pop_back();  // the trailing padding is not kept
      const LoadedImage image = load(file);
      for (int target : {1, 2, 3, 4, 522}) {
        for (bool groupLengths : {false, true}) {
          SCOPED_TRACE(std::string(spec.name) + (be ? " BE" : " LE") + " to " +
                       std::to_string(target) + (groupLengths ? " with group lengths" : ""));
          // Each target is saved with and without group lengths, which is why linesAfterPixelData
          // drops them.
          const std::string out = save(image, saveArgs(target, true, groupLengths), "after.dcm");
          const ToolRun dump = runTool("dcmdump +fo " + quoted(out));
          EXPECT_EQ(runTool("dcmdump +fo -q " + quoted(out)).exitCode, 0) << dump.out;
          EXPECT_EQ(errorLines(dump.out), "");
          EXPECT_EQ(linesAfterPixelData(dump.out), expected);
        }
      }
    }
  }
}

// Delimiters may carry any length field: a small file whose delimiters claim nearly 2 GiB each
// converts in a few megabytes.
TEST_F(WriterPeerTest, HugeDelimiterLengthsConvertInAFewMegabytes) {
  // /usr/bin/time is required because it measures the converter's peak memory.
  VELMORA_REQUIRE_TOOLS("dcmdump", "/usr/bin/time");
  constexpr auto e = Enc::ExplicitLE;
  Bytes body = cat({elem(e, 0x00080016, "UI", uid("1.2.840.10008.5.1.4.1.1.7")),
                    elem(e, 0x00080018, "UI", uid("1.2.3.4"))});
  // Builds three sequences, each with one undefined-length item holding one UI element. Their item
  // and sequence delimiters claim 0x7FFFFFF0 = 2147483632 bytes, just under 2 GiB. Trusting those
  // six lengths would mean about 12 GiB.
  for (uint32_t tag : {0x00081115u, 0x00081120u, 0x00081140u}) {
    body = cat({body, header(e, tag, "SQ", kUndef), item(e, kUndef),
                elem(e, 0x00081150, "UI", uid("1.2")), itemHeader(e, 0xFFFEE00D, 0x7FFFFFF0u),
                itemHeader(e, 0xFFFEE0DD, 0x7FFFFFF0u)});
  }
  body = cat({body, us(e, 0x00280002, 1), elem(e, 0x00280004, "CS", text("MONOCHROME2")),
              us(e, 0x00280010, 2), us(e, 0x00280011, 2), us(e, 0x00280100, 8),
              us(e, 0x00280101, 8), us(e, 0x00280102, 7), us(e, 0x00280103, 0),
              elem(e, kPixelDataTag, "OB", Bytes{1, 2, 3, 4})});
  // part10 wraps the body in a file whose meta names explicit VR little endian.
  const Bytes file = part10("1.2.840.10008.1.2.1", body);
  const std::string in = (dir_ / "in.dcm").string(), peak = (dir_ / "peak.txt").string();
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  for (int target : {1, 2, 3, 522}) {
    SCOPED_TRACE(target);
    const std::string out = (dir_ / "out.dcm").string();
    const ToolRun run =
        runTool("/usr/bin/time -f %M -o " + quoted(peak) + " " + quoted(SORVANE_CONVERT) + " " +
                quoted(in) + " " + quoted(out) + " " + std::to_string(target) + " grouplengths");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    long peakKb = -1;
    std::ifstream(peak) >> peakKb;
    EXPECT_GT(peakKb, 0);
    EXPECT_LT(peakKb, 200 * 1024);  // a Qt process's own size and a wide margin
    // The output must stay under 2000 bytes, so none of the delimiter lengths made the converter
    // write data.
    EXPECT_LT(fs::file_size(out), 2000u);
    EXPECT_EQ(runTool("dcmdump +fo -q " + quoted(out)).exitCode, 0);
  }
}

TEST_F(WriterPeerTest, RleAndJpegOutputDecodesWithDcmtk) {
  VELMORA_REQUIRE_TOOLS("dcmdrle", "dcmdjpeg");
  for (const ImageSpec& spec : kPeerSpecs) {
    // Output saved for 522 is decoded with dcmdrle, and any other output with dcmdjpeg. The checks
    // go by the written code, since bit depth can change it.
    for (int target : {522, 4}) {
      for (bool current : {false, true}) {
        const int written = SaveTargetCode(target, bitsAllocated(spec.kind));
        SCOPED_TRACE(std::string(spec.name) + " to " + std::to_string(written) +
                     (current ? " current" : ""));
        LoadedImage image = load(nativeFile(spec, Enc::ExplicitLE));
        image.CurrentFrame = spec.frames;
        const std::string ours = save(image, saveArgs(target, true, false, current), "enc.dcm");
        const std::string decoded = (dir_ / "dec.dcm").string();
        const ToolRun d = runTool(std::string(written == 522 ? "dcmdrle " : "dcmdjpeg ") +
                                  quoted(ours) + " " + quoted(decoded));
        ASSERT_EQ(d.exitCode, 0) << d.out;
        const auto bytes = ReadWholeFile(decoded);
        ASSERT_TRUE(bytes);
        const LoadedImage back = load(*bytes);
        // makeFrames(spec) gives the source frames. With current, only the last one is saved,
        // matching CurrentFrame = spec.frames.
        std::vector<Bytes> frames = makeFrames(spec);
        if (current) frames = {frames.back()};
        ASSERT_EQ(back.core.FrameList.size(), frames.size());
        for (size_t f = 0; f < frames.size(); ++f) {
          // RLE is lossless, so each frame must match byte for byte.
          if (written == 522) {
            EXPECT_EQ(back.core.FrameList[f], frames[f]);
            continue;
          }
          // Written code 5 is compared as 2-byte little-endian samples and every other code as
          // 1-byte samples. RGB is therefore compared sample by sample.
          const int bytesPerSample = written == 5 ? 2 : 1;
          int worst = 0;
          for (size_t i = 0; i + bytesPerSample <= frames[f].size(); i += bytesPerSample) {
            const FrameBytes& a = back.core.FrameList[f];
            const Bytes& b = frames[f];
            // Low byte first: bytes 0x34, 0x12 give 0x1234.
            const int va = bytesPerSample == 2 ? a[i] | a[i + 1] << 8 : a[i];
            const int vb = bytesPerSample == 2 ? b[i] | b[i + 1] << 8 : b[i];
            worst = std::max(worst, std::abs(va - vb));
          }
          // Lossy, and colour is coded as YCbCr with halved chroma.
          EXPECT_LE(worst, written == 5 ? 40 : spec.kind == Kind::Rgb8 ? 48 : 16) << f;
        }
      }
    }
  }
}

// Chroma shared by two pixels (YBR_FULL_422): what is written reads in pydicom as the source does
// (pydicom gives each pixel its pair's chroma too), labelled YBR_FULL, and dcmdump accepts it.
// JPEG is refused as for any YBR image.
TEST_F(WriterPeerTest, SharedChromaSavesReadInPydicomAsTheirSource) {
  VELMORA_REQUIRE_TOOLS("dcmdump");
  // The check script receives the source path and then a pair per saved file: the path and a frame
  // index. PHOTOMETRIC=YBR_FULL is set in its environment.
  const std::string check = "PHOTOMETRIC=YBR_FULL /usr/bin/python3 " +
                            quoted(std::string(WRITER_TEST_DIR) + "/pixel_arrays_equal.py");
  struct Source {
    std::string name;
    std::string path;
  };
  std::vector<Source> sources;
  // A YBR 4:2:2 image with three frames, written below in three encodings, each named after
  // uidOf(enc).
  const ImageSpec spec{"ybr422", Kind::Ybr422, 3, 6, 8};
  for (Enc enc : {Enc::ImplicitLE, Enc::ExplicitLE, Enc::ExplicitBE}) {
    const std::string name = std::string("built_") + uidOf(enc);
    const std::string path = (dir_ / (name + ".dcm")).string();
    const Bytes file = nativeFile(spec, enc);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    sources.push_back({name, path});
  }
  const fs::path sample = kSamples / "SC_ybr_full_422_uncompressed.dcm";
  // pydicom's sample is added only when it is installed. Without it, the count check at the end
  // fails after the other sources have been checked.
  if (fs::exists(sample)) sources.push_back({"sample", sample.string()});

  for (const Source& source : sources) {
    SCOPED_TRACE(source.name);
    std::string pairs;
    // Every target is run both as a whole save through the converter and as a current-frame save
    // in process. Target 4 is expected to be refused.
    for (int target : {1, 2, 3, 522, 4}) {
      for (bool current : {false, true}) {
        const std::string out = (dir_ / (source.name + "_" + std::to_string(target) +
                                         (current ? "_current" : "") + ".dcm"))
                                    .string();
        // sorvane-convert saves every frame; the current frame (the first) is saved here.
        bool saved = false;
        if (current) {
          const auto bytes = ReadWholeFile(source.path);
          ASSERT_TRUE(bytes);
          const LoadedImage image = load(*bytes);
          saved = SaveAsDicom(out, image.saveSource(), saveArgs(target, true, false, true));
        } else {
          saved = runTool(std::string(SORVANE_CONVERT) + " " + quoted(source.path) + " " +
                          quoted(out) + " " + std::to_string(target))
                      .exitCode == 0;
        }
        // Every target except 4 must save. A refused save must leave no file behind.
        EXPECT_EQ(saved, target != 4) << out;
        if (!saved) {
          EXPECT_FALSE(fs::exists(out));
          continue;
        }
        const ToolRun dump = runTool("dcmdump +fo -q " + quoted(out));
        EXPECT_EQ(dump.exitCode, 0) << dump.out;
        // Each saved file is passed with frame 0 when only the current frame was saved, and -1
        // otherwise.
        pairs += " " + quoted(out) + (current ? " 0" : " -1");
      }
    }
    // All saves of one source are compared in a single run of the script, and its output is
    // printed for the log.
    const ToolRun compared = runTool(check + " " + quoted(source.path) + pairs);
    EXPECT_EQ(compared.exitCode, 0) << compared.out;
    std::printf("%s", compared.out.c_str());
  }
  EXPECT_EQ(sources.size(), 4u) << "pydicom's sample file is missing";
}

TEST_F(WriterPeerTest, ConvertDriverExitCodes) {
  const std::string in = (dir_ / "in.dcm").string();
  const std::string out = (dir_ / "out.dcm").string();
  const Bytes file = nativeFile(ImageSpec{"g8", Kind::Gray8, 1, 4, 4}, Enc::ExplicitLE);
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  const std::string convert = std::string(SORVANE_CONVERT) + " ";

  // Arguments are input, output, target code, then optional words. With nometa and grouplengths,
  // target 3 must produce exactly the bytes encode() gives for code 3 without meta and with group
  // lengths.
  EXPECT_EQ(runTool(convert + quoted(in) + " " + quoted(out) + " 3 nometa grouplengths").exitCode,
            0);
  EXPECT_EQ(*ReadWholeFile(out), encode(load(file), saveArgs(3, false, true)));

  // 7 is not a save code: exit 1 with "cannot save".
  const ToolRun badTarget = runTool(convert + quoted(in) + " " + quoted(out) + " 7");
  EXPECT_EQ(badTarget.exitCode, 1);
  EXPECT_NE(badTarget.out.find("cannot save"), std::string::npos) << badTarget.out;
  // The converter binary given as input is not DICOM: exit 1 with "cannot parse".
  const ToolRun notDicom = runTool(convert + quoted(SORVANE_CONVERT) + " " + quoted(out) + " 2");
  EXPECT_EQ(notDicom.exitCode, 1);
  EXPECT_NE(notDicom.out.find("cannot parse"), std::string::npos) << notDicom.out;
  // A missing output and target, and an unknown option word, each exit with 1.
  EXPECT_EQ(runTool(convert + quoted(in)).exitCode, 1);
  EXPECT_EQ(runTool(convert + quoted(in) + " " + quoted(out) + " 2 sideways").exitCode, 1);
}

// ---- pydicom's sample files through sorvane-convert ----

Bytes leValue(const TDcmElem& e, int code) {
  // Returns the little-endian value bytes of e read from a source with syntax code. They are
  // swapped when code is 3, cut or zero-filled to VL (a negative VL gives none), and padded to
  // even length: a space for text VRs, a zero byte otherwise. A 3-byte text "abc" becomes "abc ".
  Bytes v = code == 3 ? SwapValueBytes(e.VR, e.VL, e.VF) : e.VF;
  v.resize(static_cast<size_t>(std::max(e.VL, 0)));
  if (v.size() % 2) v.push_back(IsTextVR(e.VR) ? ' ' : 0);
  return v;
}

// What the save changes on purpose, applied to a source element before comparing.
std::string expectedVR(const TDcmElem& e, const LoadedImage& image) {
  // XS is resolved by Pixel Representation: 1 gives SS, anything else US.
  const char* byRepresentation = image.PixelRepresentation == 1 ? "SS" : "US";
  if (e.VR == "XS") return byRepresentation;
  // Implicit VR read the dictionary's US for a US-or-SS attribute.
  if (image.core.TransferSyntax == 1 && e.VR == "US" && IsPixelRepresentationVR(e.Tag))
    return byRepresentation;
  return e.VR;
}

// Mean absolute difference of two frames of 8-bit or 16-bit little-endian samples.
double meanDifference(std::span<const uint8_t> a, std::span<const uint8_t> b, int bytesPerSample) {
  // Samples are read little-endian up to the shorter span. Two empty spans return 0 rather than
  // dividing by zero.
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i + bytesPerSample <= a.size() && i + bytesPerSample <= b.size();
       i += bytesPerSample, ++n) {
    const int va = bytesPerSample == 2 ? a[i] | a[i + 1] << 8 : a[i];
    const int vb = bytesPerSample == 2 ? b[i] | b[i + 1] << 8 : b[i];
    sum += std::abs(va - vb);
  }
  return n ? sum / double(n) : 0;
}

TEST_F(WriterPeerTest, PydicomSamplesRoundTrip) {
  VELMORA_REQUIRE_TOOLS("dcmdump");
  if (!fs::exists(kSamples)) VELMORA_SKIP_MISSING("pydicom's sample files are not installed");
  std::vector<fs::path> files;
  // Only regular files are taken. They are sorted so refusals and failures appear in a stable
  // order.
  for (const auto& entry : fs::directory_iterator(kSamples))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  int roundTrips = 0;
  std::map<std::string, std::string> refused;
  for (const fs::path& file : files) {
    const auto bytes = ReadWholeFile(file.string());
    LoadedImage source;
    if (!bytes || !LoadImageForSave(*bytes, source))
      continue;  // the reader's own peer check lists these
    for (int target : {1, 2, 3, 4, 522}) {
      SCOPED_TRACE(file.filename().string() + " to " + std::to_string(target));
      const int written = SaveTargetCode(target, source.core.BitsAllocated);
      const std::string out = (dir_ / "out.dcm").string();
      // out is reused, so it is removed first; otherwise the check that a refused save leaves no
      // file would be meaningless.
      fs::remove(out);
      const ToolRun convert =
          runTool(std::string(SORVANE_CONVERT) + " " + quoted(file.string()) + " " + quoted(out) +
                  " " + std::to_string(target) + (target == 2 ? " grouplengths" : ""));
      if (convert.exitCode != 0) {
        // Refusals are collected with the converter's message and printed at the end instead of
        // failing the test.
        refused[file.filename().string() + " " + std::to_string(target)] = convert.out;
        EXPECT_FALSE(fs::exists(out));
        continue;
      }
      EXPECT_EQ(runTool("dcmdump +fo -q " + quoted(out)).exitCode, 0);
      const LoadedImage back = load(*ReadWholeFile(out));
      EXPECT_EQ(back.core.TransferSyntax, written);
      // A lossy save is a new derived instance, marked lossy, with grey samples re-coded: those
      // top-level elements are compared apart.
      const bool lossy = (written == 4 || written == 5) && written != source.core.TransferSyntax;
      auto changedByLossy = [&](const TDcmElem& e) {
        // Top-level tags a lossy save may change: Image Type, SOP Instance UID, the bit layout and
        // pixel value attributes, rescale, and the lossy compression marks. They are left out of
        // the element-by-element comparison.
        static const std::set<uint32_t> kChanged = {0x00080008, 0x00080018, 0x00280101, 0x00280102,
                                                    0x00280103, 0x00280106, 0x00280107, 0x00280108,
                                                    0x00280109, 0x00280120, 0x00280121, 0x00281052,
                                                    0x00281053, 0x00282110, 0x00282112, 0x00282114};
        return lossy && e.ElemLevel == 0 && kChanged.count(e.Tag) != 0;
      };
      auto kept = [&](const std::vector<TDcmElem>& list) {
        std::vector<TDcmElem> out;
        std::copy_if(list.begin(), list.end(), std::back_inserter(out),
                     [&](const TDcmElem& e) { return !changedByLossy(e); });
        return out;
      };
      const std::vector<TDcmElem> in = kept(source.core.DataSet->ElemList);
      const std::vector<TDcmElem> got = kept(back.core.DataSet->ElemList);
      if (lossy) {
        // For a lossy save, 0028,2110 must read "01", and 0008,0018 must differ from the source's
        // whenever the source has one.
        const TDcmElem* mark = findElem(*back.core.DataSet, 0x00282110);
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(TrimBlanks(ElemValueToStr(*mark)), "01");
        const TDcmElem* before = findElem(*source.core.DataSet, 0x00080018);
        const TDcmElem* after = findElem(*back.core.DataSet, 0x00080018);
        ASSERT_NE(after, nullptr);
        if (before) {
          EXPECT_NE(TrimBlanks(ElemValueToStr(*after)), TrimBlanks(ElemValueToStr(*before)));
        }
      }
      const bool rgb8 = source.core.BitsAllocated == 8 && source.core.SamplesPerPixel == 3;
      size_t i = 0;
      // Compares the flattened lists position by position up to the top-level pixel data, so an
      // element that is dropped, added or moved fails at the first difference.
      for (; i < in.size() && !(in[i].Tag == kPixelDataTag && in[i].ElemLevel == 0); ++i) {
        ASSERT_LT(i, got.size());
        SCOPED_TRACE(::testing::Message() << "element " << i << " " << std::hex << in[i].Tag);
        ASSERT_EQ(got[i].Tag, in[i].Tag);
        EXPECT_EQ(got[i].ElemLevel, in[i].ElemLevel);
        // Elements without a VR and sequences have no value of their own. Their items' elements
        // follow in the flattened list and are compared there.
        if (in[i].VR.empty() || in[i].VR == "SQ") continue;
        // Implicit VR carries no VR: the reader takes the dictionary's.
        if (target != 1) {
          EXPECT_EQ(got[i].VR, expectedVR(in[i], source));
        }
        Bytes expected = leValue(in[i], source.core.TransferSyntax);
        const bool copied =
            written == source.core.TransferSyntax && written != 522;  // fragments kept
        // An 8-bit, three-sample image written as code 4 or higher must have 0028,0006 set to
        // zero.
        if (in[i].ElemLevel == 0 && in[i].Tag == 0x00280006 && rgb8 && written > 3)
          expected = u16(0);
        // Photometric Interpretation becomes YBR_FULL_422 for written code 4. For other re-coded
        // saves of a source with syntax code 4 to 21 it becomes RGB. Otherwise it stays as the
        // source has it.
        if (in[i].ElemLevel == 0 && in[i].Tag == 0x00280004 && rgb8 && !copied) {
          if (written == 4) {
            expected = text("YBR_FULL_422");
          } else if (source.core.TransferSyntax >= 4 && source.core.TransferSyntax <= 21) {
            expected = text("RGB");
          }
        }
        // Frames loaded from shared chroma hold every pixel's, in any syntax but JPEG.
        if (in[i].ElemLevel == 0 && in[i].Tag == 0x00280004 && rgb8 &&
            source.Photometric == "YBR_FULL_422" && written != 4 &&
            (source.core.TransferSyntax < 4 || source.core.TransferSyntax == 522))
          expected = text("YBR_FULL");
        EXPECT_EQ(leValue(got[i], back.core.TransferSyntax), expected);
      }
      if (written == 4 || written == 5) {
        // Lossy: the same frames, close to the source.
        ASSERT_EQ(back.core.FrameList.size(), source.core.FrameList.size());
        // BitsAllocated 8 gives 1 byte per sample, 16 gives 2.
        const int bytesPerSample = source.core.BitsAllocated / 8;
        for (size_t f = 0; f < back.core.FrameList.size(); ++f) {
          // The mean error may be at most 4 for 1-byte samples and 16 for 2-byte samples.
          EXPECT_LE(
              meanDifference(back.core.FrameList[f], source.core.FrameList[f], bytesPerSample),
              bytesPerSample == 2 ? 16.0 : 4.0);
        }
      } else {
        // Saves that are not lossy must keep every frame exactly.
        EXPECT_EQ(back.core.FrameList, source.core.FrameList);
      }
      ++roundTrips;
    }
  }
  std::string refusals;
  for (const auto& [what, why] : refused) refusals += what + ": " + why;
  std::printf("round trips: %d; refused:\n%s", roundTrips, refusals.c_str());
  EXPECT_GT(roundTrips, 100);
}

}  // namespace
}  // namespace velmora::dicom

namespace velmora::dicom {
namespace {

// pydicom's stored values of FILE (one frame, flattened), or of DECODED after DCMTK decoded FILE.
std::string pydicomValues(const std::string& file) {
  // force=True lets pydicom read files without meta. Those get a Transfer Syntax UID from the
  // encoding pydicom detected, so pixel_array can decode them. The script prints High Bit, then
  // every stored value of the flattened array.
  const ToolRun run = runTool(
      "/usr/bin/python3 -c \"import sys, pydicom, pydicom.uid as u\n"
      "ds = pydicom.dcmread(sys.argv[1], force=True)\n"
      "if 'TransferSyntaxUID' not in ds.file_meta:\n"
      "    ds.file_meta.TransferSyntaxUID = u.ImplicitVRLittleEndian if ds.is_implicit_VR else "
      "u.ExplicitVRLittleEndian if ds.is_little_endian else u.ExplicitVRBigEndian\n"
      "print(ds.HighBit, ' '.join(str(int(v)) for v in ds.pixel_array.ravel()))\" " +
      quoted(file));
  EXPECT_EQ(run.exitCode, 0) << run.out;
  return run.out;
}

std::vector<int> numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<int> out;
  // Reads integers until the first one that fails to parse.
  for (int v; in >> v;) out.push_back(v);
  return out;
}

int worstDifference(const std::vector<int>& a, const std::vector<int>& b) {
  // A size mismatch returns INT32_MAX, so any EXPECT_LE bound fails.
  if (a.size() != b.size()) return INT32_MAX;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

// Fixture whose write helper puts bytes into a file under a fresh scratch directory and returns
// its path.
class SavedOncePeerTest : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const Bytes& bytes) {
    const std::string path = (scratch_.path() / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
  velmora::platform::test::TempDir scratch_;
};

// 12-bit JPEG of stored values above bit 0: DCMTK and pydicom decode the stored values, and the
// file says High Bit 11.
TEST_F(SavedOncePeerTest, TwelveBitJpegOfAHighBit15ImageDecodesToItsStoredValues) {
  VELMORA_REQUIRE_TOOLS("dcmdump", "dcmdjpeg");
  std::vector<int> stored;
  // highBitFile fills stored with the stored values the file holds.
  const LoadedImage image = load(highBitFile(stored, 15));
  std::string why;
  // encode reports problems through why, so an empty why is taken as success.
  const std::string saved = write("jpeg12.dcm", encode(image, saveArgs(5), &why));
  ASSERT_TRUE(why.empty()) << why;
  EXPECT_EQ(runTool("dcmdump +fo -q " + quoted(saved)).exitCode, 0);
  const std::string decoded = (scratch_.path() / "decoded.dcm").string();
  const ToolRun d = runTool("dcmdjpeg " + quoted(saved) + " " + quoted(decoded));
  ASSERT_EQ(d.exitCode, 0) << d.out;
  {  // pydicom here has no JPEG decoder: it reads what DCMTK decoded
    std::vector<int> values = numbers(pydicomValues(decoded));
    ASSERT_FALSE(values.empty());
    // 11 is the 12-bit precision minus one.
    EXPECT_EQ(values.front(), 11);  // High Bit
    values.erase(values.begin());
    EXPECT_LE(worstDifference(values, stored), 40);  // lossy
  }
  const auto bytes = ReadWholeFile(decoded);
  ASSERT_TRUE(bytes);
  const LoadedImage back = load(*bytes);
  ASSERT_EQ(back.core.FrameList.size(), 1u);
  std::vector<int> ours;
  // Reads the decoded frame as 16-bit little-endian pairs. A trailing odd byte is ignored.
  for (size_t i = 0; i + 1 < back.core.FrameList[0].size(); i += 2)
    ours.push_back(back.core.FrameList[0][i] | back.core.FrameList[0][i + 1] << 8);
  EXPECT_LE(worstDifference(ours, stored), 40);
}

// Lossy saves of values narrower than the JPEG's samples, and of signed values: dcmdump accepts
// them, dcmdjpeg decodes them, and pydicom reads from what DCMTK decoded every modality value
// within the JPEG's loss of the source's; the file is a new derived instance marked lossy.
TEST_F(SavedOncePeerTest, LossySavesReadInDcmtkAndPydicomWithinTheJpegLoss) {
  VELMORA_REQUIRE_TOOLS("dcmdump", "dcmdjpeg");
  const struct {
    const char* name;
    int bits, stored;
    bool isSigned;
    int target;
  } cases[] = {
      {"ten_of_16", 16, 10, false, 5},
      {"signed_12_of_16", 16, 12, true, 5},
      {"signed_8", 8, 8, true, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // saturatedImage returns the grey image with its lowest and highest values. The worst-error
    // bound below is a tenth of that range.
    auto [g, lowest, highest] = saturatedImage(c.bits, c.stored, c.isSigned);
    const std::string source = write(std::string(c.name) + ".dcm", greyImageFile(g));
    const std::string saved = (scratch_.path() / (std::string(c.name) + "_jpeg.dcm")).string();
    const ToolRun convert = runTool(std::string(SORVANE_CONVERT) + " " + quoted(source) + " " +
                                    quoted(saved) + " " + std::to_string(c.target));
    ASSERT_EQ(convert.exitCode, 0) << convert.out;
    const ToolRun dump = runTool("dcmdump +fo -q " + quoted(saved));
    EXPECT_EQ(dump.exitCode, 0) << dump.out;
    const std::string decoded = (scratch_.path() / (std::string(c.name) + "_dec.dcm")).string();
    const ToolRun d = runTool("dcmdjpeg " + quoted(saved) + " " + quoted(decoded));
    ASSERT_EQ(d.exitCode, 0) << d.out;
    const ToolRun check = runTool("/usr/bin/python3 " WRITER_TEST_DIR "/lossy_save_check.py " +
                                  quoted(source) + " " + quoted(saved) + " " + quoted(decoded));
    ASSERT_EQ(check.exitCode, 0) << check.out;
    std::map<std::string, std::string> said;
    std::istringstream lines(check.out);
    // The script prints one line per fact: a name, then the value as the rest of the line after
    // one space.
    for (std::string name, rest; lines >> name && std::getline(lines, rest);)
      said[name] = rest.substr(1);
    EXPECT_LE(std::stod(said["worst"]), (highest - lowest) / 10.0) << check.out;
    // JPEG precision is 12 for code 5 and 8 for code 4, so code 5 expects the bits line "12 11 0".
    const int precision = c.target == 5 ? 12 : 8;
    EXPECT_EQ(said["bits"], std::to_string(precision) + " " + std::to_string(precision - 1) + " 0");
    EXPECT_EQ(said["lossy"], "01");
    EXPECT_EQ(said["method"], "ISO_10918_1");
    EXPECT_GT(std::stod(said["ratio"]), 0.0);  // a 16 x 16 image is smaller than JPEG tables
    EXPECT_EQ(said["new_uid"], "1");
    EXPECT_EQ(said["meta_uid"], "1");
    EXPECT_EQ(said["image_type"], "DERIVED");
  }
}

// A binary PGM file's pixels, or an empty vector.
std::vector<uint8_t> pgmPixels(const std::string& path, int columns, int rows) {
  // Takes the last columns × rows bytes, which skips the header of an 8-bit binary PGM. A missing
  // or too-short file gives an empty vector.
  const auto bytes = ReadWholeFile(path);
  const size_t pixels = size_t(columns) * size_t(rows);
  if (!bytes || bytes->size() < pixels) return {};
  return std::vector<uint8_t>(bytes->end() - std::ptrdiff_t(pixels), bytes->end());
}

// Overlay planes in the samples' unused bits, saved through the viewer: dcmdump accepts every
// file; DCMTK draws on each frame of a lossy JPEG save the planes the source has there (moved to
// Overlay Data, which pydicom reads as the same planes), and on a save that keeps the samples
// (native, RLE) what it draws on the source.
TEST_F(SavedOncePeerTest, OverlaysInSampleBitsShowInDcmtkAndPydicomAfterEverySave) {
  VELMORA_REQUIRE_TOOLS("dcmdump", "dcmj2pnm");
  using O = SampleOverlayImage;
  const struct {
    const char* name;
    Enc enc;
    int frames;
    int target;
    bool current;  // the frame shown after loading: the first
  } cases[] = {
      {"explicit_one_frame_jpeg", Enc::ExplicitLE, 1, 5, false},
      {"implicit_three_frames_jpeg", Enc::ImplicitLE, 3, 5, false},
      {"big_endian_current_frame_jpeg", Enc::ExplicitBE, 3, 5, true},
      {"implicit_to_big_endian", Enc::ImplicitLE, 3, 3, false},
      {"big_endian_to_explicit", Enc::ExplicitBE, 3, 2, false},
      {"implicit_rle", Enc::ImplicitLE, 1, 522, false},
  };
  // The pixels DCMTK draws an overlay on in frame `f` (from 0) of `file`, as 0 and 1 row by row.
  auto drawn = [&](const std::string& file, int f) {
    const std::string with = (scratch_.path() / "with.pgm").string();
    const std::string without = (scratch_.path() / "without.pgm").string();
    // dcmj2pnm's +F numbers frames from 1, so frame f is passed as f + 1.
    const std::string frame = " +F " + std::to_string(f + 1) + " ";
    EXPECT_EQ(runTool("dcmj2pnm" + frame + quoted(file) + " " + quoted(with)).exitCode, 0);
    // -O renders without overlays. The pixels that differ from the render with overlays are the
    // ones an overlay drew on.
    EXPECT_EQ(runTool("dcmj2pnm -O" + frame + quoted(file) + " " + quoted(without)).exitCode, 0);
    const auto a = pgmPixels(with, O::kColumns, O::kRows);
    const auto b = pgmPixels(without, O::kColumns, O::kRows);
    std::string out;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) out += a[i] != b[i] ? '1' : '0';
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source =
        write(std::string(c.name) + ".dcm", sampleOverlayFile(c.enc, c.frames));
    const std::string saved = (scratch_.path() / (std::string(c.name) + "_saved.dcm")).string();
    const ToolRun convert =
        runTool(std::string(SORVANE_CONVERT) + " " + quoted(source) + " " + quoted(saved) + " " +
                std::to_string(c.target) + (c.current ? " current" : ""));
    ASSERT_EQ(convert.exitCode, 0) << convert.out;
    const ToolRun dump = runTool("dcmdump +fo -q " + quoted(saved));
    EXPECT_EQ(dump.exitCode, 0) << dump.out;
    // A current-frame save writes one frame. Otherwise all frames are written and checked.
    const int written = c.current ? 1 : c.frames;
    for (int f = 0; f < written; ++f) {
      SCOPED_TRACE(f);
      std::string expected;
      // For JPEG the samples are re-coded, so the expected drawing is both planes taken from
      // O::inPlane, which must then come from Overlay Data.
      if (c.target == 5) {
        for (int y = 0; y < O::kRows; ++y)
          for (int x = 0; x < O::kColumns; ++x)
            expected += O::inPlane(0x6000, f, x, y) || O::inPlane(0x6002, f, x, y) ? '1' : '0';
      } else {
        expected = drawn(source, f);
        // The source must show at least one overlay pixel, so an empty comparison cannot pass.
        ASSERT_NE(expected.find('1'), std::string::npos);
      }
      EXPECT_EQ(drawn(saved, f), expected);
    }
    if (c.target != 5) continue;  // pydicom reads only planes of their own
    const ToolRun planes = runTool(
        "/usr/bin/python3 -c \"import sys, pydicom\n"
        "ds = pydicom.dcmread(sys.argv[1])\n"
        "for g in (0x6000, 0x6002):\n"
        "    a = ds.overlay_array(g)\n"
        "    print(''.join(str(int(v)) for v in a.ravel()), a.ndim)\" " +
        quoted(saved));
    ASSERT_EQ(planes.exitCode, 0) << planes.out;
    std::string expected;
    for (uint16_t group : {uint16_t(0x6000), uint16_t(0x6002)}) {
      for (int f = 0; f < written; ++f)
        for (int y = 0; y < O::kRows; ++y)
          for (int x = 0; x < O::kColumns; ++x) expected += O::inPlane(group, f, x, y) ? '1' : '0';
      // overlay_array returns 3 dimensions for several frames and 2 for one, which pydicom prints
      // after each plane's bits.
      expected += written > 1 ? " 3\n" : " 2\n";
    }
    EXPECT_EQ(planes.out, expected);
  }
}

// An image read in implicit VR and saved through the viewer with VRs: dcmdump accepts the file
// and pydicom reads every attribute that is US or SS by Pixel Representation with the value the
// source holds, negative for signed images.
TEST_F(SavedOncePeerTest, PixelValueAttributesOfSignedImagesReadInPydicomAsTheirSource) {
  VELMORA_REQUIRE_TOOLS("dcmdump");
  for (bool isSigned : {true, false}) {
    const std::string source = write("source.dcm", pixelValueAttributesFile(isSigned));
    for (int target : {2, 3}) {
      SCOPED_TRACE(std::string(isSigned ? "signed" : "unsigned") + " to " + std::to_string(target));
      const std::string saved = (scratch_.path() / "saved.dcm").string();
      const ToolRun convert = runTool(std::string(SORVANE_CONVERT) + " " + quoted(source) + " " +
                                      quoted(saved) + " " + std::to_string(target));
      ASSERT_EQ(convert.exitCode, 0) << convert.out;
      const ToolRun dump = runTool("dcmdump +fo -q " + quoted(saved));
      EXPECT_EQ(dump.exitCode, 0) << dump.out;
      const ToolRun read = runTool(
          "/usr/bin/python3 -c \"import sys, pydicom\n"
          "ds = pydicom.dcmread(sys.argv[1])\n"
          "voi = ds.VOILUTSequence[0]\n"
          "rw = ds.RealWorldValueMappingSequence[0]\n"
          "print(ds.SmallestImagePixelValue, ds.LargestImagePixelValue, ds.PixelPaddingValue, "
          "voi.LUTDescriptor[1], rw.RealWorldValueLastValueMapped, "
          "rw.RealWorldValueFirstValueMapped, ds[0x00603004].value, "
          "int(ds.pixel_array.min()))\" " +
          quoted(saved));
      ASSERT_EQ(read.exitCode, 0) << read.out;
      // Signed images expect "-1000 500 -1000 -1000 500 -1000 -1000 -1000", and unsigned ones the
      // same with 1000 and 2500.
      const int low = isSigned ? -1000 : 1000;
      const std::string l = std::to_string(low), h = std::to_string(low + 1500);
      EXPECT_EQ(read.out,
                l + " " + h + " " + l + " " + l + " " + h + " " + l + " " + l + " " + l + "\n");
    }
  }
}

// Elements given twice (after the pixel data, one with an illegal VR) are written once: dcmdump
// finds nothing twice, and pydicom, dcmdrle and our reader read the source's pixels.
TEST_F(SavedOncePeerTest, ElementsGivenTwiceAreWrittenOnceForEveryPeer) {
  VELMORA_REQUIRE_TOOLS("dcmdump", "dcmdrle");
  const std::string source = write("source.dcm", duplicatesAfterPixelDataFile());
  std::vector<int> pixels{7};  // High Bit, then the pixels (pydicom cannot read the VR "ZZ")
  // Expects the 16 pixels 0, 7, 14, … 105.
  for (int i = 0; i < 16; ++i) pixels.push_back(7 * i);
  const LoadedImage image = load(duplicatesAfterPixelDataFile());
  for (int target : {1, 2, 3, 522}) {
    SCOPED_TRACE(target);
    const std::string out = (scratch_.path() / "once.dcm").string();
    const ToolRun convert = runTool(std::string(SORVANE_CONVERT) + " " + quoted(source) + " " +
                                    quoted(out) + " " + std::to_string(target));
    ASSERT_EQ(convert.exitCode, 0) << convert.out;
    const ToolRun dump = runTool("dcmdump +fo " + quoted(out));
    EXPECT_EQ(runTool("dcmdump +fo -q " + quoted(out)).exitCode, 0) << dump.out;
    EXPECT_EQ(dump.out.find("found twice"), std::string::npos) << dump.out;
    EXPECT_EQ(errorLines(dump.out), "");
    // RLE output is first decoded with dcmdrle, because pydicom and our reader are given the plain
    // copy.
    const std::string plain = target == 522 ? (scratch_.path() / "plain.dcm").string() : out;
    if (target == 522) {
      ASSERT_EQ(runTool("dcmdrle " + quoted(out) + " " + quoted(plain)).exitCode, 0);
    }
    EXPECT_EQ(numbers(pydicomValues(plain)), pixels);
    const auto bytes = ReadWholeFile(plain);
    ASSERT_TRUE(bytes);
    const LoadedImage back = load(*bytes);
    EXPECT_EQ(back.core.FrameList, image.core.FrameList);
  }
}

// Saved without meta, an image whose second element is a private creator reads again in its
// syntax: with our reader, dcmdump told the syntax, and pydicom.
TEST_F(SavedOncePeerTest, SavesWithoutMetaReadAgainInEveryPeer) {
  VELMORA_REQUIRE_TOOLS("dcmdump");
  const char* dcmdumpSyntax[] = {"", "-ti", "-te", "-tb"};
  const std::string source = write("source.dcm", privateCreatorSecondFile(Enc::ExplicitLE));
  const std::vector<int> pixels = numbers(pydicomValues(source));
  // 17 numbers: High Bit followed by 16 stored values.
  ASSERT_EQ(pixels.size(), 17u);
  for (int target : {1, 2, 3}) {
    SCOPED_TRACE(target);
    const std::string out = (scratch_.path() / "nometa.dcm").string();
    const ToolRun convert = runTool(std::string(SORVANE_CONVERT) + " " + quoted(source) + " " +
                                    quoted(out) + " " + std::to_string(target) + " nometa");
    ASSERT_EQ(convert.exitCode, 0) << convert.out;
    // The dcmdump syntax option is indexed by target, from 1 to 3.
    const std::string dump = std::string("dcmdump -f ") + dcmdumpSyntax[target] + " ";
    EXPECT_EQ(runTool(dump + "-q " + quoted(out)).exitCode, 0);
    EXPECT_NE(runTool(dump + quoted(out)).out.find("ACME 1.1"), std::string::npos);
    const std::vector<int> read = numbers(pydicomValues(out));
    ASSERT_EQ(read.size(), pixels.size());
    // Compares the values after High Bit.
    EXPECT_TRUE(std::equal(read.begin() + 1, read.end(), pixels.begin() + 1));
    const auto bytes = ReadWholeFile(out);
    ASSERT_TRUE(bytes);
    const LoadedImage back = load(*bytes);
    // A file without meta must still load back in the syntax it was saved in.
    EXPECT_EQ(back.core.TransferSyntax, target);
  }
}

}  // namespace
}  // namespace velmora::dicom
