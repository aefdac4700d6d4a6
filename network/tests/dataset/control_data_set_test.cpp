// The control's data set: loading from memory and files, received data sets, failed loads that
// keep what was there, and encodings that give back the bytes that were read.

#include "dataset/control_data_set.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "dcm_bytes.h"
#include "dicom/core/dcm_tags.h"
#include "temp_dir.h"

namespace velmora::network {
namespace {

using namespace dicom::testing;

constexpr std::string_view kExplicitLE = "1.2.840.10008.1.2.1";
constexpr std::string_view kJpegBaseline = "1.2.840.10008.1.2.4.50";
constexpr std::string_view kJpegLs = "1.2.840.10008.1.2.4.80";
constexpr std::string_view kRle = "1.2.840.10008.1.2.5";

// A small image body: SOP class, a sequence, rows/columns/bits, native pixel data of `pixels`.
Bytes imageBody(Enc enc, const Bytes& pixels, uint16_t rows = 2, uint16_t cols = 2) {
  return cat(
      {elem(enc, 0x00080016, "UI", text("1.2.840.10008.5.1.4.1.1.7")),
       elem(enc, 0x00080018, "UI", text("1.2.3.4")),
       undefinedSeq(enc, 0x00081140, undefinedItem(enc, elem(enc, 0x00081150, "UI", text("1.2")))),
       elem(enc, 0x00100010, "PN", text("Doe^John")), us(enc, 0x00280002, 1),
       us(enc, 0x00280010, rows), us(enc, 0x00280011, cols), us(enc, 0x00280100, 8),
       header(enc, 0x7FE00010, "OW", uint32_t(pixels.size())), pixels});
}

Bytes encapsulatedBody(const Bytes& fragment) {
  const Enc e = Enc::ExplicitLE;
  return cat({elem(e, 0x00080016, "UI", text("1.2.840.10008.5.1.4.1.1.7")), us(e, 0x00280010, 2),
              us(e, 0x00280011, 2), us(e, 0x00280100, 8), header(e, 0x7FE00010, "OB", kUndef),
              itemHeader(e, 0xFFFEE000, 0), itemHeader(e, 0xFFFEE000, uint32_t(fragment.size())),
              fragment, seqDelim(e)});
}

Bytes whole(const EncodedDataSet& encoded) {
  Bytes out;
  encoded.copyRange(0, encoded.size(), out);
  return out;
}

struct LoadCase {
  const char* name;
  Bytes file;
  int result;
  int syntax;
  bool hasMeta;
};

class LoadTable : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadTable, LoadsOrRefuses) {
  const LoadCase& c = GetParam();
  ControlDataSet ds;
  ASSERT_EQ(ds.LoadDicomBuffer(c.file), c.result);
  if (c.result != 0) return;
  EXPECT_EQ(ds.TransferSyntax(), c.syntax);
  EXPECT_EQ(ds.core().HasFileMeta, c.hasMeta);
  EXPECT_EQ(ds.core().DataSet->CurIndex, 0);
}

const Bytes kPixels{1, 2, 3, 4};

Bytes cutShort(Bytes file) {
  file.resize(file.size() - 2);
  return file;
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadTable,
    testing::Values(
        LoadCase{"ExplicitWithMeta", part10(kExplicitLE, imageBody(Enc::ExplicitLE, kPixels)), 0, 2,
                 true},
        LoadCase{"ExplicitNoMeta", imageBody(Enc::ExplicitLE, kPixels), 0, 2, false},
        LoadCase{"ImplicitNoMeta", imageBody(Enc::ImplicitLE, kPixels), 0, 1, false},
        LoadCase{"JpegBaseline", part10(kJpegBaseline, encapsulatedBody({0xFF, 0xD8, 0xFF, 0xD9})),
                 0, 4, true},
        LoadCase{"RleIsCode22", part10(kRle, encapsulatedBody({1, 0, 0, 0})), 0, 22, true},
        LoadCase{"JpegLsRefused", part10(kJpegLs, encapsulatedBody({0xFF, 0xD8, 0xFF, 0xD9})), -1,
                 0, true},
        LoadCase{"MetaOnly", part10(kExplicitLE, {}), -1, 0, true},
        LoadCase{"Empty", {}, -1, 0, false}, LoadCase{"Garbage", Bytes(300, 0xEE), -1, 0, false},
        LoadCase{"PixelLengthPastEnd",
                 cutShort(part10(kExplicitLE, imageBody(Enc::ExplicitLE, kPixels))), -1, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ControlDataSet, FailedLoadKeepsTheDataSetAndItsPixels) {
  const Bytes pixels{9, 8, 7, 6};
  const Bytes file = part10(kExplicitLE, imageBody(Enc::ExplicitLE, pixels));
  ControlDataSet ds;
  ASSERT_EQ(ds.LoadDicomBuffer(file), 0);
  const Bytes before = whole(*ds.Encode(false));
  const auto list = ds.core().DataSet->ElemList;

  Bytes truncated = file;
  truncated.resize(file.size() - 30);
  for (const Bytes& bad : {truncated, Bytes{}, Bytes(500, 0x41)}) {
    EXPECT_EQ(ds.LoadDicomBuffer(bad), -1);
    EXPECT_EQ(ds.core().DataSet->ElemList, list);
    EXPECT_EQ(whole(*ds.Encode(false)), before);
  }
  EXPECT_EQ(ds.LoadDicomFile("/nonexistent/file.dcm"), -1);
  EXPECT_EQ(ds.core().DataSet->ElemList, list);
}

// Without group lengths the encoding is the data set part of the file, byte for byte, elements
// after the pixel data included.
TEST(ControlDataSet, EncodingGivesBackTheBytesRead) {
  for (Enc enc : {Enc::ImplicitLE, Enc::ExplicitLE, Enc::ExplicitBE}) {
    const Bytes after =
        cat({elem(enc, 0x7FE10010, "LO", text("ACME")), elem(enc, 0x7FE11001, "OB", Bytes{5, 6}),
             undefinedSeq(enc, 0xFFFAFFFA,
                          undefinedItem(enc, elem(enc, 0x04000100, "UI", text("1.2"))))});
    for (const Bytes& body : {imageBody(enc, Bytes{1, 2, 3, 4}, 1, 4),
                              cat({imageBody(enc, Bytes{1, 2, 3, 4}, 1, 4), after})}) {
      ControlDataSet ds;
      ASSERT_EQ(ds.LoadDicomBuffer(body), 0);
      velmora::platform::Result<EncodedDataSet> encoded = ds.Encode(false);
      ASSERT_TRUE(encoded.succeeded());
      EXPECT_EQ(whole(*encoded), body) << int(enc);
    }
  }
  const Bytes jpeg = encapsulatedBody({0xFF, 0xD8, 0x00, 0xFF, 0xD9, 0x00});
  for (const Bytes& body :
       {jpeg, cat({jpeg, elem(Enc::ExplicitLE, 0x7FE10010, "LO", text("ACME"))})}) {
    ControlDataSet ds;
    ASSERT_EQ(ds.LoadDicomBuffer(part10(kJpegBaseline, body)), 0);
    EXPECT_TRUE(ds.FileBytes().empty());
    EXPECT_EQ(whole(*ds.Encode(false)), body);
  }
}

// A native data set converted to another native syntax is the same data set written in that
// syntax: pixel words and numbers in its byte order, and signed pixels' smallest value as SS
// (which an implicit VR data set cannot say). A private value read implicit is UN, its bytes kept.
TEST(ControlDataSet, NativeSyntaxesConvertIntoEachOther) {
  const auto body = [](Enc enc, bool privateUnknown = false) {
    const bool be = enc == Enc::ExplicitBE;
    const bool privateBe = be && !privateUnknown;
    return cat({elem(enc, 0x00080016, "UI", text("1.2.840.10008.5.1.4.1.1.7")),
                undefinedSeq(enc, 0x00081140,
                             undefinedItem(enc, elem(enc, 0x00081150, "UI", text("1.2")))),
                elem(enc, 0x00181063, "DS", text("33.3")), us(enc, 0x00280010, 1),
                us(enc, 0x00280011, 2), us(enc, 0x00280100, 16), us(enc, 0x00280103, 1),
                elem(enc, 0x00280106, "SS", u16(0xFFF0, be)),
                elem(enc, 0x00291010, privateUnknown ? "UN" : "OW",
                     cat({u16(0x0102, privateBe), u16(0x0304, privateBe)})),
                elem(enc, 0x7FE00010, "OW", cat({u16(0xFFF0, be), u16(0x0123, be)}))});
  };
  const struct {
    Enc enc;
    int code;
  } syntaxes[] = {{Enc::ImplicitLE, 1}, {Enc::ExplicitLE, 2}, {Enc::ExplicitBE, 3}};
  for (const auto& from : syntaxes) {
    for (const auto& to : syntaxes) {
      SCOPED_TRACE(std::to_string(from.code) + " to " + std::to_string(to.code));
      ControlDataSet ds;
      ASSERT_EQ(ds.LoadReceivedDataSet(body(from.enc), 0, from.code), 0);
      velmora::platform::Result<EncodedDataSet> encoded = ds.Encode(false, to.code);
      ASSERT_TRUE(encoded.succeeded()) << encoded.reason();
      EXPECT_EQ(whole(*encoded), body(to.enc, from.enc == Enc::ImplicitLE));
      EXPECT_EQ(ds.TransferSyntax(), from.code);
    }
  }
  ControlDataSet jpeg;
  ASSERT_EQ(jpeg.LoadDicomBuffer(part10(kJpegBaseline, encapsulatedBody({1, 2}))), 0);
  EXPECT_FALSE(jpeg.Encode(false, 2).succeeded());
}

// Odd values go out padded to even length, and a delimiter's length field, whatever it was read
// with, goes out as 0 and is not counted when the output is sized.
TEST(ControlDataSet, EncodingWritesEvenValuesAndEmptyDelimiters) {
  const Enc e = Enc::ExplicitLE;
  {
    ControlDataSet ds;
    ASSERT_EQ(ds.LoadDicomBuffer(
                  cat({elem(e, 0x00080018, "UI", Bytes{'1', '.', '2'}),
                       elem(e, 0x00100010, "PN", Bytes{'D', 'o', 'e'}), us(e, 0x00280010, 1),
                       us(e, 0x00280011, 3), us(e, 0x00280100, 8), header(e, 0x7FE00010, "OB", 3),
                       Bytes{1, 2, 3}, elem(e, 0x7FE11001, "OB", Bytes{7})})),
              0);
    EXPECT_EQ(whole(*ds.Encode(false)),
              cat({elem(e, 0x00080018, "UI", Bytes{'1', '.', '2', 0}),
                   elem(e, 0x00100010, "PN", text("Doe")), us(e, 0x00280010, 1),
                   us(e, 0x00280011, 3), us(e, 0x00280100, 8), header(e, 0x7FE00010, "OB", 4),
                   Bytes{1, 2, 3, 0}, elem(e, 0x7FE11001, "OB", Bytes{7, 0})}));
  }
  {
    // An odd last fragment (a JPEG-LS or JPEG codestream) and huge delimiter lengths.
    const auto body = [&](const Bytes& fragment, uint32_t delimiterLength) {
      return cat({elem(e, 0x00080016, "UI", text("1.2.840.10008.5.1.4.1.1.7")),
                  header(e, 0x00081140, "SQ", kUndef), item(e, kUndef),
                  elem(e, 0x00081150, "UI", text("1.2")),
                  itemHeader(e, 0xFFFEE00D, delimiterLength),
                  itemHeader(e, 0xFFFEE0DD, delimiterLength), us(e, 0x00280010, 2),
                  header(e, 0x7FE00010, "OB", kUndef), itemHeader(e, 0xFFFEE000, 0),
                  itemHeader(e, 0xFFFEE000, uint32_t(fragment.size())), fragment,
                  itemHeader(e, 0xFFFEE0DD, delimiterLength)});
    };
    ControlDataSet ds;
    ASSERT_EQ(ds.LoadDicomBuffer(
                  part10(kJpegBaseline, body({0xFF, 0xD8, 0xFF, 0xD9, 0x11}, 0x7FFFFFF0u))),
              0);
    velmora::platform::Result<EncodedDataSet> encoded = ds.Encode(true);
    ASSERT_TRUE(encoded.succeeded());
    EXPECT_LT(encoded->heldBytes(), size_t{1} << 20);
    const Bytes plain = whole(*ds.Encode(false));
    EXPECT_EQ(plain, body({0xFF, 0xD8, 0xFF, 0xD9, 0x11, 0x00}, 0));
  }
}

TEST(ControlDataSet, GroupLengthsAreRemovedAndWrittenAgain) {
  const Enc e = Enc::ExplicitLE;
  const Bytes group8 = cat({elem(e, 0x00080016, "UI", text("1.2.840.10008.5.1.4.1.1.7")),
                            elem(e, 0x00080018, "UI", text("1.2.3.4"))});
  const Bytes body = cat({elem(e, 0x00080000, "UL", u32(uint32_t(group8.size()))), group8,
                          elem(e, 0x00280000, "UL", u32(10)), us(e, 0x00280010, 1)});
  ControlDataSet ds;
  ASSERT_EQ(ds.LoadDicomBuffer(part10(kExplicitLE, body)), 0);
  EXPECT_TRUE(ds.HasGroupLengths());
  EXPECT_EQ(ds.core().DataSet->Count(), 3);
  EXPECT_EQ(whole(*ds.Encode(true)), body);
  EXPECT_EQ(ds.core().DataSet->Count(), 3);  // the encoding left the data set as it was
}

// A tag given twice (with items, and after the pixel data) is encoded once, by its first copy,
// with and without group lengths; the data set keeps both copies.
TEST(ControlDataSet, ElementsGivenTwiceAreEncodedOnceByTheirFirstCopy) {
  const Enc e = Enc::ExplicitLE;
  const Bytes pixels{1, 2, 3, 4};
  const Bytes once = imageBody(e, pixels);
  const Bytes later =
      cat({elem(e, 0x00100010, "PN", text("Roe^Richard")), us(e, 0x00280100, 16),
           undefinedSeq(e, 0x00081140, undefinedItem(e, elem(e, 0x00081150, "UI", text("9.9"))))});
  // The later copies after the first ones and after the pixel data.
  const Bytes first = imageBody(e, pixels);
  const size_t pixelAt = first.size() - pixels.size() - 12;
  const Bytes body = cat({Bytes(first.begin(), first.begin() + std::ptrdiff_t(pixelAt)),
                          elem(e, 0x00100010, "PN", text("Roe^Richard")),
                          Bytes(first.begin() + std::ptrdiff_t(pixelAt), first.end()), later});
  ControlDataSet ds;
  ASSERT_EQ(ds.LoadDicomBuffer(part10(kExplicitLE, body)), 0);
  const int32_t count = ds.core().DataSet->Count();
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(whole(*ds.Encode(false)), once) << round;
    EXPECT_EQ(ds.core().DataSet->Count(), count);
    ControlDataSet plain;
    ASSERT_EQ(plain.LoadDicomBuffer(part10(kExplicitLE, once)), 0);
    EXPECT_EQ(whole(*ds.Encode(true)), whole(*plain.Encode(true))) << round;
    EXPECT_EQ(ds.core().DataSet->Count(), count);
  }
}

TEST(ControlDataSet, ReceivedDataSetTakesTheContextSyntax) {
  const Bytes pixels{0x12, 0x34, 0x56, 0x78};
  const Bytes command(20, 0xCC);  // stands in for the command set before the data set
  const Bytes body = imageBody(Enc::ExplicitBE, pixels, 1, 2);
  ControlDataSet ds;
  ASSERT_EQ(ds.LoadReceivedDataSet(cat({command, body}), command.size(), 3), 0);
  EXPECT_EQ(ds.TransferSyntax(), 3);
  EXPECT_EQ(ds.core().TransferSyntaxUID, "1.2.840.10008.1.2.2");
  EXPECT_EQ(ds.PixelDataPos(), int64_t(command.size() + body.size() - pixels.size()));
  EXPECT_EQ(whole(*ds.Encode(false)), body);  // pixel bytes unchanged, not swapped

  // A received data set that does not parse leaves the current one.
  EXPECT_EQ(ds.LoadReceivedDataSet(cat({command, Bytes(7, 0x11)}), command.size(), 3), -1);
  EXPECT_EQ(whole(*ds.Encode(false)), body);
}

TEST(ControlDataSet, SavedFileCarriesMetaForItsBytes) {
  const Bytes body = imageBody(Enc::ImplicitLE, kPixels);
  ControlDataSet ds;
  ASSERT_EQ(ds.LoadDicomBuffer(body), 0);
  const platform::test::TempDir scratch;
  const std::filesystem::path& dir = scratch.path();
  const auto path = dir / "out.dcm";
  ASSERT_EQ(ds.SaveAsDicomToFile(path, false, {}), 0);

  ControlDataSet back;
  ASSERT_EQ(back.LoadDicomFile(path), 0);
  EXPECT_TRUE(back.core().HasFileMeta);
  EXPECT_EQ(back.TransferSyntax(), 1);
  EXPECT_EQ(whole(*back.Encode(false)), body);
  std::u16string vr;
  int32_t vl = 0;
  EXPECT_EQ(back.access().FindMetaElem(0x00020002, vr, vl), 26);  // the data set's SOP class

  // A folder that cannot be written: -1, a message, nothing left behind.
  std::vector<std::string> messages;
  ds.setMessageHandler([&](const std::string& m) { messages.push_back(m); });
  EXPECT_EQ(ds.SaveAsDicomToFile(dir / "missing" / "x.dcm", false, {}), -1);
  EXPECT_EQ(messages, std::vector<std::string>{"Error in SaveAsDicomToFile"});
}

TEST(ControlDataSet, GetNowDataNeedsAnUpperBoundReachingTheLength) {
  ControlDataSet ds;
  const Enc e = Enc::ExplicitLE;
  ASSERT_EQ(ds.LoadDicomBuffer(cat({elem(e, 0x00080016, "UI", text("1.2")), us(e, 0x00280010, 7),
                                    elem(e, 0x00280030, "DS", text("1\\2"))})),
            0);
  ds.core().DataSet->SetCurIndex(2);  // value length 4
  std::u16string ts = u"unchanged";
  int32_t read = 99;
  std::vector<uint8_t> small(4, 0xAA);  // upper bound 3
  EXPECT_FALSE(ds.GetNowData(small, ts, read));
  EXPECT_EQ(read, 99);
  EXPECT_EQ(small, std::vector<uint8_t>(4, 0xAA));
  std::vector<uint8_t> enough(5, 0);  // upper bound 4
  EXPECT_TRUE(ds.GetNowData(enough, ts, read));
  EXPECT_EQ(read, 4);
  EXPECT_EQ(ts, u"1.2.840.10008.1.2.1");
}

// Window and rescale values: the first value counts; only one that is no number shows the
// message, and the data set loads either way.
TEST(ControlDataSet, WindowValuesShowAMessageOnlyWhenNotANumber) {
  const Enc e = Enc::ImplicitLE;
  const struct {
    uint32_t tag;
    const char* value;
    bool message;
  } cases[] = {
      {0x00281050, "1024\\1500", false}, {0x00281051, "400\\800", false},
      {0x00281050, " -600 \\40", false}, {0x00281053, "1", false},
      {0x00281051, "", false},           {0x00281050, "wide\\1500", true},
      {0x00281051, "12a", true},         {0x00281052, " \\3", false},
      {0x00281050, "1e999", true},       {0x00281053, "+2.5E-1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<std::string> messages;
    ControlDataSet ds;
    ds.setMessageHandler([&](const std::string& m) { messages.push_back(m); });
    ASSERT_EQ(ds.LoadDicomBuffer(cat({elem(e, 0x00080016, "UI", text("1.2")), us(e, 0x00280010, 7),
                                      elem(e, c.tag, "DS", text(c.value))})),
              0);
    EXPECT_EQ(messages, c.message ? std::vector<std::string>{"Error in GetCriticalDataElem"}
                                  : std::vector<std::string>{});
    EXPECT_EQ(ds.core().Rows, 7);
  }
}

// A line of /proc/self/status in kB (VmRSS, VmHWM).
long statusKb(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(name, 0) == 0) return std::stol(line.substr(name.size()));
  return -1;
}

// A file whose bulk is one long private OB value is loaded and saved holding it once: the peak
// stays within 1.3 times the file and the data set keeps about its size; the saved file is the
// same value.
TEST(ControlDataSet, LongValueOfAFileIsHeldOnce) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory: the resident size says nothing";
#endif
  constexpr uint32_t kValueBytes = 64u << 20;
  const Enc e = Enc::ExplicitLE;
  const platform::test::TempDir dir;
  const std::filesystem::path in = dir / "in.dcm", out = dir / "out.dcm";
  {
    std::ofstream file(in, std::ios::binary);
    const Bytes head =
        part10(kExplicitLE, cat({elem(e, 0x00080016, "UI", text("1.2.840.10008.5.1.4.1.1.7")),
                                 elem(e, 0x00080018, "UI", text("1.2.3.4")),
                                 elem(e, 0x00090010, "LO", text("VELMORA ")),
                                 header(e, 0x00091010, "OB", kValueBytes)}));
    file.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    Bytes piece(1 << 20);
    for (uint32_t i = 0; i < kValueBytes / piece.size(); ++i) {
      std::fill(piece.begin(), piece.end(), uint8_t(i));
      file.write(reinterpret_cast<const char*>(piece.data()), std::streamsize(piece.size()));
    }
  }
  const long fileKb = long(std::filesystem::file_size(in) / 1024);
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  const long before = statusKb("VmRSS:");
  {
    ControlDataSet ds;
    ASSERT_EQ(ds.LoadDicomFile(in), 0);
    const long kept = statusKb("VmRSS:");
    ASSERT_EQ(ds.SaveAsDicomToFile(out, false, {}), 0);
    const long peak = statusKb("VmHWM:");
    std::cout << "file " << fileKb << " kB, resident before " << before << ", kept " << kept
              << ", peak " << peak << "\n";
    EXPECT_LT(peak - before, fileKb * 13 / 10);
    EXPECT_LT(kept - before, fileKb * 11 / 10);
  }
  std::ifstream a(in, std::ios::binary), b(out, std::ios::binary);
  a.seekg(-std::streamoff(kValueBytes), std::ios::end);
  b.seekg(-std::streamoff(kValueBytes), std::ios::end);
  EXPECT_TRUE(
      std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b), {}));
}

// A large file is read into memory that was given to the process at once, not a page fault at a
// time as the read first touches it (where the kernel can populate memory ahead of use).
TEST(ControlDataSet, LargeFileIsReadWithoutAFaultPerPage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer faults in its shadow memory as it checks the read";
#endif
  constexpr uint32_t kPixelBytes = 32u << 20;
  void* probe = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(probe, MAP_FAILED);
  const bool canPopulate = ::madvise(probe, 4096, MADV_POPULATE_WRITE) == 0;
  ::munmap(probe, 4096);
  if (!canPopulate) GTEST_SKIP() << "the kernel cannot populate memory ahead of use";
  const platform::test::TempDir dir;
  const std::filesystem::path in = dir / "in.dcm";
  {
    Bytes pixels(kPixelBytes);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i / 4093);
    const Bytes file = part10(kExplicitLE, imageBody(Enc::ExplicitLE, pixels, 4096, 4096));
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  const auto minorFaults = [] {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
  };
  ControlDataSet ds;
  const long before = minorFaults();
  ASSERT_EQ(ds.LoadDicomFile(in), 0);
  const long faults = minorFaults() - before;
  EXPECT_LT(faults, long(kPixelBytes / 4096 / 8)) << "minor page faults of the load";
  ASSERT_EQ(ds.FileBytes().size(), std::filesystem::file_size(in));
  EXPECT_EQ(ds.FileBytes()[ds.FileBytes().size() - 1], uint8_t((kPixelBytes - 1) / 4093));
}

// Several long values (at the top level, inside a sequence item, before native pixel data, after
// it) come back byte for byte from a file and from a received message, with or without group
// lengths, encoding after encoding, and after a second load into the same object.
TEST(ControlDataSet, LongValuesComeBackWhereverTheyAre) {
  const auto pattern = [](size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + seed + i / 4096);
    return b;
  };
  const auto syntaxOf = [](Enc enc) {
    return enc == Enc::ImplicitLE   ? "1.2.840.10008.1.2"
           : enc == Enc::ExplicitBE ? "1.2.840.10008.1.2.2"
                                    : "1.2.840.10008.1.2.1";
  };
  for (Enc enc : {Enc::ExplicitLE, Enc::ExplicitBE, Enc::ImplicitLE}) {
    const Bytes body = cat(
        {elem(enc, 0x00080016, "UI", text("1.2.840.10008.5.1.4.1.1.7")),
         elem(enc, 0x00080018, "UI", text("1.2.3.4")),
         elem(enc, 0x00090010, "LO", text("VELMORA ")),
         elem(enc, 0x00091010, "OB", pattern((3u << 20) + 2, 1)),
         undefinedSeq(enc, 0x00091012,
                      undefinedItem(enc, cat({elem(enc, 0x00091011, "OB", pattern(2u << 20, 2)),
                                              elem(enc, 0x00091013, "OB", pattern(70000, 3))}))),
         elem(enc, 0x00091014, "OB", pattern((1u << 20) + 6, 4)), us(enc, 0x00280002, 1),
         us(enc, 0x00280010, 1024), us(enc, 0x00280011, 1024), us(enc, 0x00280100, 16),
         elem(enc, 0x7FE00010, "OW", pattern(2u << 20, 5)),
         elem(enc, 0x7FE11010, "OB", pattern((1u << 20) + 10, 6))});
    ControlDataSet ds;
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(round == 0 ? ds.LoadDicomBuffer(part10(syntaxOf(enc), body))
                           : ds.LoadReceivedDataSet(body, 0, ds.TransferSyntax()),
                0)
          << int(enc);
      const size_t count = ds.core().DataSet->ElemList.size();
      EXPECT_EQ(whole(*ds.Encode(false)), body) << int(enc) << " round " << round;
      const Bytes withLengths = whole(*ds.Encode(true));
      EXPECT_EQ(whole(*ds.Encode(true)), withLengths) << int(enc);
      EXPECT_EQ(ds.core().DataSet->ElemList.size(), count);
      EXPECT_EQ(whole(*ds.Encode(false)), body) << int(enc);
      ControlDataSet again;
      ASSERT_EQ(again.LoadDicomBuffer(withLengths), 0);
      EXPECT_TRUE(again.HasGroupLengths());
      EXPECT_EQ(whole(*again.Encode(false)), body) << int(enc);
    }
  }
}

// A sequence on a tag the dictionary gives another VR is read as the sequence its explicit VR
// says, whether its length is defined or not; what is saved of it, with or without group
// lengths, reads back as the same elements.
TEST(ControlDataSet, SequenceOnATagOfAnotherVrReadsBackAsItself) {
  const auto shapeOf = [](const ControlDataSet& ds) {
    std::vector<std::tuple<uint32_t, std::string, int32_t, int32_t, Bytes>> out;
    for (const dicom::TDcmElem& e : ds.core().DataSet->ElemList)
      out.emplace_back(e.Tag, e.VR, e.VL, e.ElemLevel, e.VF);
    return out;
  };
  for (Enc enc : {Enc::ExplicitLE, Enc::ExplicitBE}) {
    const Bytes content = elem(enc, 0x00100020, "LO", text("ID"));
    for (const Bytes& sequence :
         {definedSeq(enc, 0x00000010, definedItem(enc, content)), definedSeq(enc, 0x00100010, {}),
          undefinedSeq(enc, 0x00100010, undefinedItem(enc, content))}) {
      const Bytes body = cat({elem(enc, 0x00080018, "UI", text("1.2.3.4")), sequence,
                              us(enc, 0x00280002, 1), elem(enc, 0x027FE000, "LO", text("AB"))});
      ControlDataSet ds;
      const std::string_view syntax = enc == Enc::ExplicitBE ? "1.2.840.10008.1.2.2" : kExplicitLE;
      ASSERT_EQ(ds.LoadDicomBuffer(part10(syntax, body)), 0) << int(enc);
      ASSERT_EQ(ds.core().DataSet->ElemList[1].VR, "SQ");
      for (bool withGroupLengths : {false, true}) {
        ControlDataSet again;
        ASSERT_EQ(
            again.LoadReceivedDataSet(whole(*ds.Encode(withGroupLengths)), 0, ds.TransferSyntax()),
            0);
        EXPECT_EQ(shapeOf(again), shapeOf(ds)) << int(enc) << " " << withGroupLengths;
      }
    }
  }
}

}  // namespace
}  // namespace velmora::network
