// Reading the current element's value: raw bytes, text, one typed value, and the cached
// attributes of the owner.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "access_fixture.h"
#include "dicom/access/ansi_text.h"

namespace velmora::dicom {
namespace {

using testing::buildList;
using testing::bytesOf;
using testing::navigationList;

// One element as the whole list, cursor on it.
struct OneElement {
  // Big endian uses syntax 3 with the big endian UID, otherwise syntax 2 with the little endian
  // UID; the list holds only rec.
  explicit OneElement(testing::Rec rec, bool bigEndian = false) {
    core.DataSet = buildList({rec});
    core.TransferSyntax = bigEndian ? 3 : 2;
    core.TransferSyntaxUID = bigEndian ? "1.2.840.10008.1.2.2" : "1.2.840.10008.1.2.1";
  }
  DcmCoreState core;
  // Members initialise in declaration order, so core exists before access binds to it.
  DataSetAccess access{core};
};

// The bytes are copied as they lie in memory, so they are little endian only on a little-endian
// host.
template <class T>
std::vector<uint8_t> leBytes(T value) {
  uint8_t b[sizeof(T)];
  std::memcpy(b, &value, sizeof(T));
  return std::vector<uint8_t>(b, b + sizeof(T));
}

// The cases cover zero, whole numbers, fractions, exactly 15 digits in fixed form, the switch to
// exponent form at 1e15 and below 1e-4, a float widened to double, NaN and both infinities.
TEST(FormatGeneral15, DelphiGeneralFormat) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {1.0, "1"},
      {-1.5, "-1.5"},
      {100.0, "100"},
      {2.25, "2.25"},
      {1.0 / 3.0, "0.333333333333333"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1.5e20, "1.5E20"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {-2.5e-10, "-2.5E-10"},
      {static_cast<double>(0.1f), "0.100000001490116"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatGeneral15(c.value), c.text);
  }
}

TEST(GetNowDataAsString, ConvertsByVR) {
  // Two doubles, 1.5 and 2.25, make VM 2, joined by a backslash.
  std::vector<uint8_t> fd = leBytes(1.5);
  std::vector<uint8_t> second = leBytes(2.25);
  fd.insert(fd.end(), second.begin(), second.end());
  std::vector<uint8_t> flBytes = leBytes(0.1f);
  struct Case {
    const char* name;
    testing::Rec rec;
    bool bigEndian;
    // This is the byte length of the 8-bit text before wide conversion: 8 for "1.5\2.25", but 4
    // for the two GBK characters.
    int32_t readLong;
    // AT prints group*65536+element in decimal, so 0x0028 and 0x0010 give 2621456 in either byte
    // order; the 3-byte US case reads one value, 512, and drops the last byte.
    std::u16string text;
  } cases[] = {
      {"FD two values", {0x00181628, "FD", 16, 0, fd}, false, 8, u"1.5\\2.25"},
      {"FL", {0x00186114, "FL", 4, 0, flBytes}, false, 17, u"0.100000001490116"},
      {"AT", {0x00280009, "AT", 4, 0, {0x28, 0x00, 0x10, 0x00}}, false, 7, u"2621456"},
      {"AT big endian", {0x00280009, "AT", 4, 0, {0x00, 0x28, 0x00, 0x10}}, true, 7, u"2621456"},
      {"US odd length", {0x00280010, "US", 3, 0, {0x00, 0x02, 0x07}}, false, 3, u"512"},
      {"US big endian", {0x00280010, "US", 2, 0, {0x02, 0x00}}, true, 3, u"512"},
      {"SS negative", {0x00286120, "SS", 4, 0, {0xFF, 0xFF, 0x02, 0x00}}, false, 4, u"-1\\2"},
      {"UL high bit", {0x00081161, "UL", 4, 0, {0, 0, 0, 0x80}}, false, 10, u"2147483648"},
      {"SL negative", {0x00186020, "SL", 4, 0, {0xFE, 0xFF, 0xFF, 0xFF}}, false, 2, u"-2"},
      {"FL empty", {0x00186114, "FL", 0, 0, {}}, false, 0, u""},
      {"FD shorter than a number", {0x00181628, "FD", 4, 0, {1, 2, 3, 4}}, false, 0, u""},
      {"PN keeps its pad", {0x00100010, "PN", 4, 0, bytesOf("AB^ ")}, false, 4, u"AB^ "},
      {"GBK text", {0x00100010, "PN", 4, 0, {0xC4, 0xE3, 0xBA, 0xC3}}, false, 4, u"你好"},
      {"UI with NUL pad",
       {0x00080016, "UI", 4, 0, {'1', '.', '2', 0}},
       false,
       4,
       std::u16string(u"1.2\0", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneElement one(c.rec, c.bigEndian);
    DataSetAccess& access = one.access;
    // Presetting "old" shows the text is overwritten even when the result is empty, as in the FL
    // and short FD cases.
    std::u16string text = u"old";
    EXPECT_EQ(access.GetNowDataAsString(text), c.readLong);
    EXPECT_EQ(text, c.text);
  }
}

// OB, OW, UN, SQ and an item with an empty VR all return -1 and leave the caller's text unchanged.
TEST(GetNowDataAsString, RefusesBinaryVRsAndStructure) {
  const testing::Rec refused[] = {
      {0x00091010, "OB", 2, 0, {1, 2}}, {0x00091011, "OW", 2, 0, {1, 2}},
      {0x00091012, "UN", 2, 0, {1, 2}}, {0x00081140, "SQ", -1, 0, {}},
      {kItemTag, "", -1, 1, {}},
  };
  for (const testing::Rec& r : refused) {
    SCOPED_TRACE(r.vr);
    OneElement one(r);
    DataSetAccess& access = one.access;
    std::u16string text = u"old";
    EXPECT_EQ(access.GetNowDataAsString(text), -1);
    EXPECT_EQ(text, u"old");
  }
}

TEST(GetNowDataAs, TypedByVR) {
  std::vector<uint8_t> flBytes = leBytes(-0.5f);
  struct Case {
    const char* name;
    testing::Rec rec;
    bool bigEndian;
    // An index out of range, whether equal to VM or negative, falls back to the first value, so US
    // {1,2} with index 2 or -3 reads 1.
    int32_t index;
    int32_t res;
    // VM is 1 for OB and UN and 0 for SQ, items, pixel data and a numeric VR with no bytes; any
    // text VR gives -1, even with no value.
    int32_t vm;
    // A monostate here means VF was never written, which holds for every -1 case in this table.
    AccessValue value;
  } cases[] = {
      {"US second value", {0x00280010, "US", 4, 0, {1, 0, 2, 0}}, false, 1, 1, 2, int32_t{2}},
      {"index equal to VM reads 0",
       {0x00280010, "US", 4, 0, {1, 0, 2, 0}},
       false,
       2,
       1,
       2,
       int32_t{1}},
      {"negative index reads 0",
       {0x00280010, "US", 4, 0, {1, 0, 2, 0}},
       false,
       -3,
       1,
       2,
       int32_t{1}},
      {"US big endian", {0x00280010, "US", 2, 0, {0x02, 0x00}}, true, 0, 1, 1, int32_t{512}},
      {"SS", {0x00286120, "SS", 2, 0, {0xFF, 0xFF}}, false, 0, 1, 1, int32_t{-1}},
      {"UL wraps negative",
       {0x00081161, "UL", 4, 0, {0, 0, 0, 0x80}},
       false,
       0,
       1,
       1,
       int32_t{INT32_MIN}},
      {"AT",
       {0x00280009, "AT", 4, 0, {0x28, 0x00, 0x10, 0x00}},
       false,
       0,
       1,
       1,
       int32_t{0x00280010}},
      {"FL", {0x00186114, "FL", 4, 0, flBytes}, false, 0, 2, 1, -0.5},
      {"FD", {0x00181628, "FD", 8, 0, leBytes(2.25)}, false, 0, 2, 1, 2.25},
      {"DS whole text",
       {0x00281050, "DS", 6, 0, bytesOf("40\\400")},
       false,
       1,
       3,
       -1,
       std::u16string(u"40\\400")},
      {"OB", {0x00091010, "OB", 2, 0, {1, 2}}, false, 0, -1, 1, std::monostate{}},
      {"UN", {0x00091010, "UN", 2, 0, {1, 2}}, false, 0, -1, 1, std::monostate{}},
      {"SQ", {0x00081140, "SQ", -1, 0, {}}, false, 0, -1, 0, std::monostate{}},
      {"item", {kItemTag, "", 4, 1, {1, 2, 3, 4}}, false, 0, -1, 0, std::monostate{}},
      {"pixel data", {0x7FE00010, "OW", 2, 0, {1, 2}}, false, 0, -1, 0, std::monostate{}},
      {"US without value", {0x00280010, "US", 0, 0, {}}, false, 0, -1, 0, std::monostate{}},
      {"text without value", {0x00100010, "PN", 0, 0, {}}, false, 0, -1, -1, std::monostate{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneElement one(c.rec, c.bigEndian);
    DataSetAccess& access = one.access;
    // vm starts at 42, so each case proves the member always writes it.
    int32_t vm = 42;
    AccessValue value;
    EXPECT_EQ(access.GetNowDataAs(c.index, vm, value), c.res);
    EXPECT_EQ(vm, c.vm);
    EXPECT_EQ(value, c.value);
  }
}

TEST(GetNowData, CopiesValueBytes) {
  DcmCoreState core;
  DataSetAccess access(core);
  access.core().DataSet = navigationList();
  // The transfer syntax is encapsulated: pixel data at index 20 yields no bytes, and only its
  // fragment at 22 does.
  access.core().TransferSyntax = 4;
  access.core().TransferSyntaxUID = "1.2.840.10008.1.2.4.50";
  TDcmDataSet& ds = *access.core().DataSet;
  struct Case {
    const char* name;
    int32_t at;
    size_t arraySize;
    // The expected result is the smaller of the array size and the value length; SQ and
    // encapsulated pixel data fail with -1 but give 0 into an empty array, and ts is set only when
    // the result is not negative.
    int32_t readLong;
    std::vector<uint8_t> expect;  // the caller's array afterwards (filled with 0xEE before)
  } cases[] = {
      {"PN whole", 5, 4, 4, {0xC4, 0xE3, 0xBA, 0xC3}},
      {"PN into a short array", 5, 2, 2, {0xC4, 0xE3}},
      {"PN into a long array", 5, 6, 4, {0xC4, 0xE3, 0xBA, 0xC3, 0xEE, 0xEE}},
      {"fragment", 22, 8, 6, {1, 2, 3, 4, 5, 6, 0xEE, 0xEE}},
      {"item delimiter", 3, 2, 0, {0xEE, 0xEE}},
      {"SQ fails", 0, 2, -1, {0xEE, 0xEE}},
      {"SQ into an empty array", 0, 0, 0, {}},
      {"encapsulated pixel data fails", 20, 4, -1, {0xEE, 0xEE, 0xEE, 0xEE}},
      {"encapsulated pixel data, empty array", 20, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetCurIndex moves the cursor directly, so one list serves every case.
    ds.SetCurIndex(c.at);
    std::vector<uint8_t> array(c.arraySize, 0xEE);
    std::u16string ts = u"old";
    EXPECT_EQ(access.GetNowData(array, ts), c.readLong);
    EXPECT_EQ(array, c.expect);
    EXPECT_EQ(ts, c.readLong < 0 ? u"old" : u"1.2.840.10008.1.2.4.50");
  }
}

// The 8192 bytes of native pixel data are the two 4096-byte frames joined through the frame
// source, not the element's empty VF.
TEST(GetNowData, NativePixelDataComesFromTheFrames) {
  testing::FakeFrames frames;
  frames.frames = {std::vector<uint8_t>(4096, 0x11), std::vector<uint8_t>(4096, 0x22)};
  DcmCoreState core;
  DataSetAccess access(core);
  access.setFrameSource(&frames);
  access.core().TransferSyntax = 1;
  access.core().DataSet =
      buildList({{0x00280010, "US", 2, 0, {64, 0}}, {0x7FE00010, "OW", 8192, 0, {}}});
  access.core().DataSet->SetCurIndex(1);
  std::u16string ts;

  std::vector<uint8_t> all(8192);
  EXPECT_EQ(access.GetNowData(all, ts), 8192);
  EXPECT_EQ(all[0], 0x11);
  EXPECT_EQ(all[4095], 0x11);
  EXPECT_EQ(all[4096], 0x22);
  EXPECT_EQ(all[8191], 0x22);

  // A 100-byte array receives only the start of frame 0, and the call reports 100.
  std::vector<uint8_t> some(100, 0xEE);
  EXPECT_EQ(access.GetNowData(some, ts), 100);
  EXPECT_EQ(some, std::vector<uint8_t>(100, 0x11));

  // A length beyond the frames (a pad byte) reads as zeros, never past the frames.
  (*access.core().DataSet).ElemList[static_cast<size_t>(1)].VL = 8194;
  // The array is longer than VL, so byte 8194 keeps 0xEE and shows that the copy stops at VL.
  std::vector<uint8_t> padded(9000, 0xEE);
  EXPECT_EQ(access.GetNowData(padded, ts), 8194);
  EXPECT_EQ(padded[8191], 0x22);
  EXPECT_EQ(padded[8192], 0x00);
  EXPECT_EQ(padded[8193], 0x00);
  EXPECT_EQ(padded[8194], 0xEE);
}

// GetNowData copies bytes as stored with no swapping, unlike the text and typed readers, which
// read 0x0200 as 512.
TEST(GetNowData, BigEndianValuesStayAsStored) {
  OneElement one({0x00280010, "US", 2, 0, {0x02, 0x00}}, true);
  DataSetAccess& access = one.access;
  std::vector<uint8_t> array(2);
  std::u16string ts;
  EXPECT_EQ(access.GetNowData(array, ts), 2);
  EXPECT_EQ(array, (std::vector<uint8_t>{0x02, 0x00}));
}

// With no data set, all three readers return -1, and GetNowDataAs still resets vm to 0.
TEST(GetNowData, NoDataSet) {
  DcmCoreState core;
  DataSetAccess access(core);
  std::vector<uint8_t> array(2, 0xEE);
  std::u16string ts = u"old";
  EXPECT_EQ(access.GetNowData(array, ts), -1);
  std::u16string text;
  EXPECT_EQ(access.GetNowDataAsString(text), -1);
  int32_t vm = 5;
  AccessValue v;
  EXPECT_EQ(access.GetNowDataAs(0, vm, v), -1);
  EXPECT_EQ(vm, 0);
}

// Only cached tags answer: rows, columns and frame count come from attributes, and 0x00080020
// comes from texts; a text stored under a tag that is not served stays unseen.
TEST(CachedValues, ComeFromTheOwner) {
  testing::FakeImage image;
  image.attributes.Rows = 512;
  image.attributes.Columns = 256;
  image.attributes.NumberOfFrames = 3;
  image.texts[0x00080020] = u"20240102";
  image.texts[0x00280020] = u"not served";
  DcmCoreState core;
  DataSetAccess access(core);
  // No source is set yet, so the integer reader gives -1 and the string reader gives Null.
  EXPECT_EQ(access.GetValueAsInt(0x00280010), -1) << "no owner";
  EXPECT_EQ(access.GetValueAsString(0x00080020), AccessValue{});
  access.setImageAttributeSource(&image);
  EXPECT_EQ(access.GetValueAsInt(0x00280010), 512);
  EXPECT_EQ(access.GetValueAsInt(0x00280011), 256);
  EXPECT_EQ(access.GetValueAsInt(0x00280008), 3);
  // A tag with no cached integer gives -1.
  EXPECT_EQ(access.GetValueAsInt(0x00280030), -1);
  EXPECT_EQ(access.GetValueAsString(0x00080020), AccessValue{std::u16string(u"20240102")});
  EXPECT_EQ(access.GetValueAsString(0x00280020), AccessValue{}) << "not a cached tag";
  EXPECT_EQ(access.GetValueAsString(0x00100010), AccessValue{}) << "nothing cached";
}

// Byte 0x80 maps to the euro sign, while 0xFF and a lead byte left at the end become U+FFFD; on
// the way back, a character the code page lacks becomes '?'.
TEST(AnsiText, Gbk) {
  EXPECT_EQ(ansiToWide("\xC4\xE3\xBA\xC3"), u"你好");
  EXPECT_EQ(ansiToWide("A\x80"), u"A€");
  // The literal is split so that "B" is not read as part of the \xFF hex escape.
  EXPECT_EQ(ansiToWide("A\xFF"
                       "B"),
            u"A\uFFFD"
            "B");
  EXPECT_EQ(ansiToWide("A\xC4"), u"A\uFFFD") << "a lead byte at the end";
  EXPECT_EQ(wideToAnsi(u"你好"), "\xC4\xE3\xBA\xC3");
  EXPECT_EQ(wideToAnsi(u"a\U0001F600b"), "a?b");
}

}  // namespace
}  // namespace velmora::dicom
