// The network control's associations against DCMTK on 127.0.0.1: our user (tessaro-echo,
// tessaro-send) towards storescp, and echoscu / storescu towards our provider (tessaro-listen).
// Every stored file must hold the elements of the file sent, pixel bytes included, and the
// peers' logs must show no complaint about our PDUs or command sets.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "peer_files.h"
#include "peer_process.h"
#include "same_elements.h"
#include "status_acceptor.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace velmora::network {
namespace {

namespace fs = std::filesystem;
using velmora::test::quoted;
using velmora::test::runTool;

const fs::path kSamples = "/usr/lib/python3/dist-packages/pydicom/data/test_files";

// Lines of a peer's log that complain (warnings and errors), except the blank padding of UIDs in
// command sets, which the structure work settles.
std::string complaints(const fs::path& log) {
  std::ifstream in(log);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    const bool complaint = line.rfind("W:", 0) == 0 || line.rfind("E:", 0) == 0;
    if (complaint && line.find("space characters") == std::string::npos &&
        line.find("already exists") == std::string::npos)
      out += line + "\n";
  }
  return out;
}

// The file in `dir` whose SOP Instance UID is that of `sent`.
fs::path receivedOf(const fs::path& dir, const fs::path& sent) {
  const auto uid =
      runTool("dcmdump -q +P 0008,0018 " + quoted(sent), velmora::test::StdErr::Discard).out;
  const size_t open = uid.find('['), close = uid.find(']');
  if (open == std::string::npos || close == std::string::npos) return {};
  const std::string instance = uid.substr(open + 1, close - open - 1);
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(instance) != std::string::npos) return entry.path();
  }
  return {};
}

std::string twoDigits(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }

class AssociationPeer : public testing::Test {
 protected:
  void SetUp() override {
    VELMORA_REQUIRE_TOOLS("storescp", "storescu", "echoscu", "dcmdump", "/usr/bin/python3");
    scratch_.emplace();
    dir_ = scratch_->path();
    fs::create_directories(dir_ / "in");
  }

  // A provider storing into `out` (created here), logging to `log` in the test's folder.
  std::unique_ptr<test::PeerProcess> startPeer(std::vector<std::string> args, const fs::path& out,
                                               const std::string& log) {
    fs::create_directories(out);
    return std::make_unique<test::PeerProcess>(std::move(args), (dir_ / log).string());
  }
  // storescp taking every syntax.
  std::unique_ptr<test::PeerProcess> startStorescp(const fs::path& out, uint16_t port) {
    return startPeer({"storescp", "-d", "+xa", "-od", out.string(), std::to_string(port)}, out,
                     "storescp.log");
  }

  void expectSameElements(const std::vector<fs::path>& sent, const fs::path& received) {
    std::string args;
    for (const fs::path& file : sent) {
      const fs::path got = receivedOf(received, file);
      ASSERT_FALSE(got.empty()) << file << " not received";
      args += " " + quoted(file) + " " + quoted(got);
    }
    const auto compare = runTool("/usr/bin/python3 -c " + quoted(test::kSameElementsScript) + args);
    EXPECT_EQ(compare.exitCode, 0) << compare.out;
  }

  std::optional<velmora::platform::test::TempDir> scratch_;
  fs::path dir_;
};

struct UserCase {
  const char* name;
  std::vector<const char*> files;
};

class UserToStorescp : public AssociationPeer, public testing::WithParamInterface<UserCase> {};

TEST_P(UserToStorescp, StoresEveryFileInItsOwnSyntax) {
  const uint16_t port = test::freePort();
  const fs::path out = dir_ / "out";
  const auto scp = startStorescp(out, port);
  ASSERT_TRUE(test::waitListening(port));

  const auto echo =
      runTool(quoted(TESSARO_ECHO) + " 127.0.0.1 " + std::to_string(port) + " STORESCP",
              velmora::test::StdErr::Discard);
  EXPECT_EQ(echo.exitCode, 0) << echo.out;
  EXPECT_EQ(echo.out, "0\n");

  std::vector<fs::path> sent;
  std::string args;
  for (const char* file : GetParam().files) {
    sent.push_back(kSamples / file);
    args += " " + quoted((kSamples / file).string());
  }
  const auto send =
      runTool(quoted(TESSARO_SEND) + " 127.0.0.1 " + std::to_string(port) + " STORESCP" + args);
  EXPECT_EQ(send.exitCode, 0) << send.out;
  expectSameElements(sent, out);
  EXPECT_EQ(complaints(dir_ / "storescp.log"), "");
}

INSTANTIATE_TEST_SUITE_P(Files, UserToStorescp,
                         testing::Values(UserCase{"Ct16Bit", {"CT_small.dcm"}},
                                         UserCase{"Mr16BitImplicit", {"MR_small_implicit.dcm"}},
                                         UserCase{"MrBigEndian", {"MR_small_bigendian.dcm"}},
                                         UserCase{"RgbOdd", {"SC_rgb_small_odd.dcm"}},
                                         UserCase{"Jpeg", {"SC_rgb_jpeg_dcmtk.dcm"}},
                                         UserCase{"Rle", {"MR_small_RLE.dcm"}},
                                         UserCase{
                                             "SeveralOnOneAssociation",
                                             {"CT_small.dcm", "CT_small.dcm", "CT_small.dcm"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// tessaro-send against a provider that answers every C-STORE with one status: a warning means
// stored (exit 0, the status in hex, as storescu reports it), anything else not stored (exit 1).
TEST_F(AssociationPeer, UserReportsWarningsAsStoredAndFailuresInHex) {
  const fs::path file = kSamples / "CT_small.dcm";
  const struct {
    const char* status;
    int exitCode;
    std::string said;
  } cases[] = {
      {"0000", 0, ""},
      {"0001", 0, "stored with warning 0x0001"},
      {"B000", 0, "stored with warning 0xB000"},
      {"B006", 0, "stored with warning 0xB006"},
      {"B007", 0, "stored with warning 0xB007"},
      {"0107", 0, "stored with warning 0x0107"},
      {"0116", 0, "stored with warning 0x0116"},
      {"A700", 1, "failed with status 0xA700"},
      {"A900", 1, "failed with status 0xA900"},
      {"C000", 1, "failed with status 0xC000"},
      {"0122", 1, "failed with status 0x0122"},
      {"FE00", 1, "failed with status 0xFE00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const uint16_t port = test::freePort();
    test::PeerProcess acceptor(
        {"/usr/bin/python3", "-c", test::kStatusAcceptorScript, std::to_string(port), c.status},
        (dir_ / "acceptor.log").string());
    ASSERT_TRUE(test::waitListening(port));
    const auto send = runTool(quoted(TESSARO_SEND) + " 127.0.0.1 " + std::to_string(port) +
                              " ACCEPTOR " + quoted(file.string()));
    EXPECT_EQ(send.exitCode, c.exitCode) << send.out;
    EXPECT_EQ(send.out, c.said.empty() ? "" : file.string() + ": " + c.said + "\n");
  }
}

// The values of each pair "sent received" agree, the pixel data as 16-bit words read in each
// file's own byte order, whatever native syntax each file is in; the received syntaxes are
// printed, one line per pair.
constexpr const char* kSameValuesScript = R"(
import struct, sys, pydicom
def values(path):
    ds = pydicom.dcmread(path)
    order = '<' if ds.file_meta.TransferSyntaxUID != '1.2.840.10008.1.2.2' else '>'
    pixels = bytes(ds.PixelData)
    words = struct.unpack(order + '%dH' % (len(pixels) // 2), pixels[:len(pixels) // 2 * 2])
    del ds.PixelData
    for e in list(ds):
        if e.tag.element == 0 or e.tag == 0xFFFCFFFC: del ds[e.tag]
    return ds, words
bad = 0
for sent, got in zip(sys.argv[1::2], sys.argv[2::2]):
    (a, pa), (b, pb) = values(sent), values(got)
    if a != b or pa != pb:
        print('differs', sent, [str(e.tag) for e in a if e.tag not in b or b[e.tag] != e], pa != pb); bad = 1
    print(pydicom.dcmread(got).file_meta.TransferSyntaxUID)
sys.exit(bad)
)";

// A CT, an enhanced multi-frame CT and an XA file in one call, in three native syntaxes, reach
// storescp whatever syntax it takes: each under a context of its own class, in its own syntax
// where storescp takes it (+xb takes all three) and converted where it takes only another.
TEST_F(AssociationPeer, UserStoresSeveralSopClassesInOneCall) {
  const fs::path made = dir_ / "in";
  const auto generated = runTool("/usr/bin/python3 -c " + quoted(R"(
import struct, sys
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import generate_uid
def make(path, sop, syntax, frames, modality):
    ds = Dataset()
    ds.SOPClassUID, ds.SOPInstanceUID, ds.Modality = sop, generate_uid(), modality
    ds.PatientName, ds.PatientID = 'Test^Three', '3'
    ds.StudyInstanceUID, ds.SeriesInstanceUID = generate_uid(), generate_uid()
    ds.Rows, ds.Columns, ds.SamplesPerPixel, ds.PhotometricInterpretation = 8, 6, 1, 'MONOCHROME2'
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.NumberOfFrames = frames
    ds.file_meta = FileMetaDataset()
    ds.file_meta.TransferSyntaxUID = syntax
    ds.file_meta.MediaStorageSOPClassUID, ds.file_meta.MediaStorageSOPInstanceUID = sop, ds.SOPInstanceUID
    ds.is_little_endian = syntax != '1.2.840.10008.1.2.2'
    ds.is_implicit_VR = syntax == '1.2.840.10008.1.2'
    order = '<' if ds.is_little_endian else '>'
    ds.PixelData = struct.pack(order + '%dH' % (48 * frames), *[i * 7 % 4096 for i in range(48 * frames)])
    ds.save_as(path, write_like_original=False)
make(sys.argv[1] + '/enhanced_ct.dcm', '1.2.840.10008.5.1.4.1.1.2.1', '1.2.840.10008.1.2', 3, 'CT')
make(sys.argv[1] + '/xa.dcm', '1.2.840.10008.5.1.4.1.1.12.1', '1.2.840.10008.1.2.2', 2, 'XA')
)") + " " + quoted(made.string()));
  ASSERT_EQ(generated.exitCode, 0) << generated.out;
  const std::vector<fs::path> sent = {kSamples / "CT_small.dcm", made / "enhanced_ct.dcm",
                                      made / "xa.dcm"};
  const struct {
    const char* option;
    std::string syntaxes;  // received, in the order sent
  } cases[] = {
      {"+xi", "1.2.840.10008.1.2\n1.2.840.10008.1.2\n1.2.840.10008.1.2\n"},
      {"+xb", "1.2.840.10008.1.2.1\n1.2.840.10008.1.2\n1.2.840.10008.1.2.2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const uint16_t port = test::freePort();
    const fs::path out = dir_ / (std::string("out") + c.option);
    const auto scp =
        startPeer({"storescp", "-d", c.option, "-od", out.string(), std::to_string(port)}, out,
                  "storescp.log");
    ASSERT_TRUE(test::waitListening(port));
    std::string args, pairs;
    for (const fs::path& file : sent) {
      args += " " + quoted(file.string());
    }
    const auto send =
        runTool(quoted(TESSARO_SEND) + " 127.0.0.1 " + std::to_string(port) + " STORESCP" + args);
    EXPECT_EQ(send.exitCode, 0) << send.out;
    EXPECT_EQ(send.out, "");
    for (const fs::path& file : sent) {
      const fs::path got = receivedOf(out, file);
      ASSERT_FALSE(got.empty()) << file << " not received";
      pairs += " " + quoted(file.string()) + " " + quoted(got.string());
    }
    const auto compare = runTool("/usr/bin/python3 -c " + quoted(kSameValuesScript) + pairs);
    EXPECT_EQ(compare.exitCode, 0) << compare.out;
    EXPECT_EQ(compare.out, c.syntaxes);
    EXPECT_EQ(complaints(dir_ / "storescp.log"), "");
  }
}

// Files of more SOP classes than one request can offer: those that fit are stored, the others
// are named as not stored, and the call fails.
TEST_F(AssociationPeer, UserStoresWhatFitsOneRequestAndNamesTheRest) {
  const fs::path made = dir_ / "many";
  fs::create_directories(made);
  const auto generated = runTool("/usr/bin/python3 -c " + quoted(R"(
import sys, pydicom
from pydicom.uid import generate_uid
for i in range(65):
    ds = pydicom.dcmread(sys.argv[1])
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID = '1.2.826.0.1.3680043.2.1.%d' % i
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.save_as('%s/f%02d.dcm' % (sys.argv[2], i))
)") + " " + quoted((kSamples / "CT_small.dcm").string()) +
                                 " " + quoted(made.string()));
  ASSERT_EQ(generated.exitCode, 0) << generated.out;
  const uint16_t port = test::freePort();
  const fs::path out = dir_ / "out";
  const auto scp = startPeer({"storescp", "-pm", "-od", out.string(), std::to_string(port)}, out,
                             "storescp.log");
  ASSERT_TRUE(test::waitListening(port));
  std::string args;
  for (int i = 0; i < 65; ++i)
    args += " " + quoted((made / ("f" + twoDigits(i) + ".dcm")).string());
  const auto send =
      runTool(quoted(TESSARO_SEND) + " 127.0.0.1 " + std::to_string(port) + " STORESCP" + args);
  EXPECT_EQ(send.exitCode, 1) << send.out;
  // Each native file offers two contexts; the verification one takes the last place.
  std::string expected;
  for (int i = 63; i < 65; ++i)
    expected += (made / ("f" + twoDigits(i) + ".dcm")).string() +
                ": not stored, no room for its presentation context in the association\n";
  EXPECT_EQ(send.out, expected);
  for (int i = 0; i < 63; ++i)
    EXPECT_FALSE(receivedOf(out, made / ("f" + twoDigits(i) + ".dcm")).empty()) << i;
}

// Elements after the pixel data reach storescp value for value, and a JPEG file whose last
// fragment has odd length is stored with that fragment padded (as the file it came from was).
TEST_F(AssociationPeer, UserSendsElementsAfterPixelDataAndEvenFragments) {
  const auto make = [&](const char* script, const fs::path& from, const std::string& name) {
    const fs::path to = dir_ / "in" / name;
    const auto made =
        runTool("/usr/bin/python3 -c " + quoted(script) + " " + quoted(from) + " " + quoted(to));
    EXPECT_EQ(made.exitCode, 0) << made.out;
    return to;
  };
  std::vector<fs::path> sent;
  for (const char* file : {"CT_small.dcm", "MR_small_bigendian.dcm", "SC_rgb_jpeg_dcmtk.dcm"})
    sent.push_back(make(test::kAddElementsAfterPixelDataScript, kSamples / file, file));
  const fs::path odd = make(test::kOddLastFragmentScript, sent.back(), "odd.dcm");

  const uint16_t port = test::freePort();
  const fs::path out = dir_ / "out";
  const auto scp = startStorescp(out, port);
  ASSERT_TRUE(test::waitListening(port));
  for (const fs::path& file : sent) {  // one association each: the syntaxes differ
    const auto send = runTool(quoted(TESSARO_SEND) + " 127.0.0.1 " + std::to_string(port) +
                              " STORESCP " + quoted(file));
    EXPECT_EQ(send.exitCode, 0) << file << ": " << send.out;
  }
  expectSameElements(sent, out);

  // The odd file has the JPEG file's instance UID: its copy replaces the one stored before.
  const fs::path first = receivedOf(out, odd);
  ASSERT_FALSE(first.empty());
  fs::remove(first);
  const auto send = runTool(quoted(TESSARO_SEND) + " 127.0.0.1 " + std::to_string(port) +
                            " STORESCP " + quoted(odd));
  EXPECT_EQ(send.exitCode, 0) << send.out;
  const fs::path stored = receivedOf(out, odd);
  ASSERT_FALSE(stored.empty()) << "the file with an odd fragment was not stored";
  EXPECT_EQ(runTool("dcmdump +fo -q " + quoted(stored)).exitCode, 0);
  expectSameElements({sent.back()}, out);
  EXPECT_EQ(complaints(dir_ / "storescp.log"), "");
}

// storescu's files with elements after the pixel data arrive whole at the listener.
TEST_F(AssociationPeer, ListenerKeepsElementsAfterPixelData) {
  std::vector<fs::path> sent;
  for (const char* file : {"CT_small.dcm", "SC_rgb_jpeg_dcmtk.dcm"}) {
    sent.push_back(dir_ / "in" / file);
    const auto made =
        runTool("/usr/bin/python3 -c " + quoted(test::kAddElementsAfterPixelDataScript) + " " +
                quoted(kSamples / file) + " " + quoted(sent.back()));
    ASSERT_EQ(made.exitCode, 0) << made.out;
  }
  const uint16_t port = test::freePort();
  const fs::path out = dir_ / "out";
  const auto scp =
      startPeer({TESSARO_LISTEN, std::to_string(port), "TESSARO", out.string()}, out, "listen.log");
  ASSERT_TRUE(test::waitListening(port));
  for (const fs::path& file : sent) {
    const auto store =
        runTool("storescu --propose-jpeg8 -aec TESSARO 127.0.0.1 " + std::to_string(port) + " " +
                quoted(file) + " 2>&1 | grep -E '^(W|E):' | grep -v 'space characters'");
    EXPECT_EQ(store.out, "");
  }
  expectSameElements(sent, out);
}

// An implicit VR private value that starts like an item but is no whole sequence reaches the
// listener as the bytes it is (as dcmdump and pydicom read it), not an aborted association.
TEST_F(AssociationPeer, ListenerKeepsAValueThatOnlyStartsLikeAnItem) {
  const fs::path file = dir_ / "in" / "item_like.dcm";
  const auto made = runTool("/usr/bin/python3 -c " + quoted(R"(
import struct, sys
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import generate_uid
ds = Dataset()
ds.SOPClassUID, ds.SOPInstanceUID = '1.2.840.10008.5.1.4.1.1.7', generate_uid()
ds.PatientName = 'Item^Like'
ds.add_new(0x00291010, 'LO', 'VELMORA')
ds.add_new(0x00291030, 'UN', struct.pack('<HHI', 0xFFFE, 0xE000, 20) + b'A' * 8)
ds.file_meta = FileMetaDataset()
ds.file_meta.TransferSyntaxUID = '1.2.840.10008.1.2'
ds.file_meta.MediaStorageSOPClassUID, ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPClassUID, ds.SOPInstanceUID
ds.is_little_endian, ds.is_implicit_VR = True, True
ds.save_as(sys.argv[1], write_like_original=False)
)") + " " + quoted(file.string()));
  ASSERT_EQ(made.exitCode, 0) << made.out;
  const uint16_t port = test::freePort();
  const fs::path out = dir_ / "out";
  const auto scp =
      startPeer({TESSARO_LISTEN, std::to_string(port), "TESSARO", out.string()}, out, "listen.log");
  ASSERT_TRUE(test::waitListening(port));
  const auto store = runTool("storescu -xi -aec TESSARO 127.0.0.1 " + std::to_string(port) + " " +
                             quoted(file.string()));
  EXPECT_EQ(store.exitCode, 0) << store.out;
  expectSameElements({file}, out);
}

// The resident size of process `pid` in kB, -1 when it cannot be read.
long residentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Once a 200 MB image is saved the idle listener gives its memory back: it holds about what it
// held after a small one, not the message.
TEST_F(AssociationPeer, ListenerGivesALargeMessagesMemoryBack) {
  const fs::path large = dir_ / "in" / "large.dcm";
  const auto made = runTool("/usr/bin/python3 -c " + quoted(R"(
import sys
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import generate_uid
ds = Dataset()
ds.SOPClassUID, ds.SOPInstanceUID = '1.2.840.10008.5.1.4.1.1.7', generate_uid()
ds.PatientName = 'Large^Image'
ds.Rows, ds.Columns, ds.SamplesPerPixel, ds.PhotometricInterpretation = 10240, 10240, 1, 'MONOCHROME2'
ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 16, 15, 0
ds.PixelData = bytes(range(256)) * (10240 * 10240 * 2 // 256)
ds.file_meta = FileMetaDataset()
ds.file_meta.TransferSyntaxUID = '1.2.840.10008.1.2.1'
ds.file_meta.MediaStorageSOPClassUID, ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPClassUID, ds.SOPInstanceUID
ds.is_little_endian, ds.is_implicit_VR = True, False
ds.save_as(sys.argv[1], write_like_original=False)
)") + " " + quoted(large.string()));
  ASSERT_EQ(made.exitCode, 0) << made.out;
  const uint16_t port = test::freePort();
  const fs::path out = dir_ / "out";
  const auto listener =
      startPeer({TESSARO_LISTEN, std::to_string(port), "TESSARO", out.string()}, out, "listen.log");
  ASSERT_TRUE(test::waitListening(port));
  const auto store = [&](const fs::path& file) {
    const auto sent = runTool("storescu -aec TESSARO 127.0.0.1 " + std::to_string(port) + " " +
                              quoted(file.string()));
    EXPECT_EQ(sent.exitCode, 0) << sent.out;
  };
  store(kSamples / "CT_small.dcm");
  const long before = residentKb(listener->pid());
  store(large);
  const long after = residentKb(listener->pid());
  std::cout << "listener resident kB after a small image " << before << ", after 200 MB " << after
            << "\n";
  ASSERT_GT(before, 0);
  EXPECT_LT(after - before, 32 * 1024);
  const fs::path saved = receivedOf(out, large);
  ASSERT_FALSE(saved.empty());
  EXPECT_GT(fs::file_size(saved), fs::file_size(large) - 1024);  // its own file meta
}

struct ProviderCase {
  const char* name;
  std::string options;
  std::vector<const char*> files;
};

class StorescuToProvider : public AssociationPeer,
                           public testing::WithParamInterface<ProviderCase> {};

TEST_P(StorescuToProvider, EveryFileArrivesWhole) {
  const uint16_t port = test::freePort();
  const fs::path out = dir_ / "out";
  const auto scp =
      startPeer({TESSARO_LISTEN, std::to_string(port), "TESSARO", out.string()}, out, "listen.log");
  ASSERT_TRUE(test::waitListening(port));

  const auto echo = runTool("echoscu -aec TESSARO 127.0.0.1 " + std::to_string(port));
  EXPECT_EQ(echo.exitCode, 0) << echo.out;

  std::vector<fs::path> sent;
  std::string args;
  for (const char* file : GetParam().files) {
    sent.push_back(kSamples / file);
    args += " " + quoted((kSamples / file).string());
  }
  const auto store = runTool("storescu -d " + GetParam().options + " -aec TESSARO 127.0.0.1 " +
                             std::to_string(port) + args +
                             " 2>&1 | grep -E '^(W|E):' | grep -v 'space characters'");
  EXPECT_EQ(store.out, "");
  expectSameElements(sent, out);
}

INSTANTIATE_TEST_SUITE_P(
    Options, StorescuToProvider,
    testing::Values(
        ProviderCase{"Default", "", {"CT_small.dcm"}},
        ProviderCase{"BigEndianProposed", "-xb", {"MR_small_bigendian.dcm"}},
        ProviderCase{"Jpeg8", "--propose-jpeg8", {"SC_rgb_jpeg_dcmtk.dcm"}},
        ProviderCase{"Rle", "--propose-rle", {"MR_small_RLE.dcm"}},
        ProviderCase{"SeveralFiles", "", {"CT_small.dcm", "MR_small.dcm", "SC_rgb_small_odd.dcm"}},
        ProviderCase{"SmallPdus", "--max-pdu 4096", {"CT_small.dcm"}},
        ProviderCase{"RequiredContextsOnly", "-R", {"SC_rgb_small_odd.dcm"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::network
