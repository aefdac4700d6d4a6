/*
 * Exercises the element helpers the readers and writers build on: tag packing, trimming and
 * joining of text values, the VR classes that decide header layout, encoded sizes, byte swapping
 * by VR, and bounds-checked field readers and writers. Each reader takes the buffer and an offset
 * by reference, advances the offset past what it read, and raises DcmError with Truncated when the
 * field runs past the buffer. The length readers also check the value against the file size and
 * raise LengthCheck, with an exact message. The writers grow the output only when writing at its
 * end.
 */
#include "dicom/core/dcmelemfun.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "dicom/core/dcm_error.h"
#include "dicom/core/dcm_tags.h"
#include "dicom/core/transfer_syntax.h"

namespace velmora::dicom {
namespace {

TEST(TagHelpers, PackAndSplit) {
  // The tag helpers are constexpr, so these checks run at compile time and the test body does
  // nothing at run time.
  static_assert(PackTag(0x7FE0, 0x0010) == 0x7FE00010u);
  static_assert(GroupOfTag(0xFFFEE000u) == 0xFFFE);
  static_assert(ElementOfTag(0xFFFEE000u) == 0xE000);
}

// A NUL ends the value and outer blanks are dropped, but an all-blank value keeps one blank: "  "
// gives " ", while "" and "\0AB" give "".
TEST(TextHelpers, TrimBlanks) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"1.2.840.10008.1.2 ", "1.2.840.10008.1.2"},
      {"  ", " "},
      {std::string("AB\0CD", 5), "AB"},
      {"", ""},
      {std::string("\0AB", 3), ""},
      {"  x  ", "x"},
      {" ", " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(TrimBlanks(c.in), c.out);
  }
}

TEST(TextHelpers, BufToStrAndElemValueToStr) {
  const ByteVector bytes{'A', 'B', 'C', '\\', 'D', 'E', 'F'};
  // With true, BufToStr stops at the first backslash, so "ABC\DEF" gives only "ABC"; a count past
  // the buffer is cut to the buffer's seven bytes.
  EXPECT_EQ(BufToStr(bytes, 7, true), "ABC");
  EXPECT_EQ(BufToStr(bytes, 7, false), "ABC\\DEF");
  EXPECT_EQ(BufToStr(bytes, 0, false), "");
  EXPECT_EQ(BufToStr(bytes, 100, false), "ABC\\DEF");  // never past the buffer

  TDcmElem elem{0x00100010, "PN", 4, {'D', 'o', 'e', ' '}, 0, 0};
  // ElemValueToStr keeps the trailing blank, and VL rather than VF decides the length: at VL 0 it
  // gives "" although VF still holds four bytes.
  EXPECT_EQ(ElemValueToStr(elem), "Doe ");
  elem.VL = 0;
  EXPECT_EQ(ElemValueToStr(elem), "");
}

TEST(VRHelpers, Classes) {
  for (const char* vr :
       {"AE", "AS", "CS", "DA", "DS", "DT", "IS", "LO", "LT", "PN", "SH", "ST", "TM", "UI", "UT"}) {
    // UT is both text and long, whereas UC and UR are long but not counted as text.
    EXPECT_TRUE(IsTextVR(vr)) << vr;
  }
  for (const char* vr : {"OB", "US", "SQ", "UC", "UR", "", "X"}) EXPECT_FALSE(IsTextVR(vr)) << vr;
  for (const char* vr :
       {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"}) {
    // Long VRs carry two reserved bytes and a 4-byte length in explicit syntaxes, which is why
    // their headers take 12 bytes instead of 8.
    EXPECT_TRUE(IsLongVR(vr)) << vr;
  }
  for (const char* vr : {"US", "UL", "LT", "CS", "", "O"}) EXPECT_FALSE(IsLongVR(vr)) << vr;
}

TEST(VRHelpers, EncodedSizes) {
  const TDcmElem version{0x00020001, "OB", 2, {0, 1}, 0, 0};
  const TDcmElem uid{0x00020010, "UI", 18, ByteVector(18, '1'), 0, 0};
  // 14 = 12 header bytes of the long VR OB + 2 value bytes; the UID gives 8 + 18 = 26, and UT with
  // VL 10 gives 12 + 10 = 22.
  EXPECT_EQ(ElemEncodedSize(version), 14);
  EXPECT_EQ(ElemEncodedSize(uid), 26);
  EXPECT_EQ(ElemEncodedSize(TDcmElem{0, "UT", 10, {}, 0, 0}), 22);
  TFileMeta meta;
  meta.ElemList = {version, uid};
  // 172 = 128 preamble bytes + 4 prefix bytes + 14 + 26, the encoded sizes of the two elements.
  EXPECT_EQ(meta.MetaInfoSize(), 172);
}

TEST(VRHelpers, SwapValueBytes) {
  // Values are swapped in units of the VR's size, and trailing bytes short of a unit stay as they
  // are: US {1,2,3} gives {2,1,3}, and FD swaps only the first 8 of 12 bytes. AT swaps each 2-byte
  // half, XS swaps like a 16-bit VR, and OB, LO and UN are untouched.
  struct Case {
    const char* vr;
    ByteVector in, out;
  } cases[] = {
      {"US", {1, 2, 3}, {2, 1, 3}},
      {"FD", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {8, 7, 6, 5, 4, 3, 2, 1, 9, 10, 11, 12}},
      {"OB", {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"AT", {0x00, 0x28, 0x00, 0x10}, {0x28, 0x00, 0x10, 0x00}},
      {"UL", {1, 2, 3, 4, 5, 6}, {4, 3, 2, 1, 5, 6}},
      {"OW", {1, 2, 3, 4}, {2, 1, 4, 3}},
      {"SS", {1, 2}, {2, 1}},
      {"XS", {1, 2}, {2, 1}},
      {"FL", {1, 2, 3, 4}, {4, 3, 2, 1}},
      {"OF", {1, 2, 3, 4}, {4, 3, 2, 1}},
      {"OD", {1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}},
      {"SV", {1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}},
      {"LO", {1, 2}, {1, 2}},
      {"UN", {1, 2}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vr);
    const ByteVector original = c.in;
    EXPECT_EQ(SwapValueBytes(c.vr, static_cast<int32_t>(c.in.size()), c.in), c.out);
    // SwapValueBytes returns a new vector and leaves its input as it was.
    EXPECT_EQ(c.in, original);  // the argument is left unchanged
  }
}

TEST(ByteReaders, FixedFields) {
  const ByteVector bytes{0x28, 0x00, 0x10, 0x00, 'O', 'W', 0, 0, 0x12, 0x34, 0x56, 0x78};
  size_t offset = 0;
  // The tag is read as group then element, each little-endian, so bytes 28 00 10 00 give
  // 0x00280010; read big-endian, the same bytes give 0x28001000.
  EXPECT_EQ(ReadTagLE(bytes, offset), 0x00280010u);
  EXPECT_EQ(offset, 4u);
  EXPECT_EQ(ReadVR(bytes, offset), "OW");
  EXPECT_EQ(offset, 8u);  // long VR: the reserved bytes are skipped
  size_t at8 = 8;
  EXPECT_EQ(ReadUInt32BE(bytes, at8), 0x12345678u);
  at8 = 8;
  EXPECT_EQ(ReadUInt32LE(bytes, at8), 0x78563412u);
  at8 = 8;
  EXPECT_EQ(ReadUInt16BE(bytes, at8), 0x1234u);
  // ReadUInt16BE moved at8 from 8 to 10, so the little-endian read takes bytes 0x56 0x78 and gives
  // 0x7856.
  EXPECT_EQ(ReadUInt16LE(bytes, at8), 0x7856u);
  size_t zero = 0;
  EXPECT_EQ(ReadTagBE(bytes, zero), 0x28001000u);

  const ByteVector shortVR{'U', 'S', 2, 0};
  size_t o = 0;
  EXPECT_EQ(ReadVR(shortVR, o), "US");
  // A short VR advances the offset by its two characters only, since its 2-byte length follows
  // directly.
  EXPECT_EQ(o, 2u);
}

TEST(ByteReaders, TruncatedFieldsRaise) {
  const ByteVector three{1, 2, 3};
  using Reader = std::function<void(size_t&)>;
  // The comma operator places the offset before the read; with only three bytes, a 16-bit field at
  // offset 2 lacks its second byte, and offset 5 lies past the end.
  const std::pair<const char*, Reader> readers[] = {
      {"tag", [&](size_t& o) { ReadTagLE(three, o); }},
      {"tagBE", [&](size_t& o) { ReadTagBE(three, o); }},
      {"u32", [&](size_t& o) { ReadUInt32LE(three, o); }},
      {"u16 at 2", [&](size_t& o) { o = 2, ReadUInt16LE(three, o); }},
      {"VR at 2", [&](size_t& o) { o = 2, ReadVR(three, o); }},
      {"u16 past end", [&](size_t& o) { o = 5, ReadUInt16BE(three, o); }},
  };
  for (const auto& [name, read] : readers) {
    SCOPED_TRACE(name);
    size_t offset = 0;
    try {
      read(offset);
      ADD_FAILURE() << "no error";
    } catch (const DcmError& e) {
      EXPECT_EQ(e.code(), DcmErrorCode::Truncated);
    }
  }
  const ByteVector longVRCut{'O', 'B', 0};  // the reserved bytes are missing
  size_t offset = 0;
  // A long VR whose two reserved bytes are cut off also raises, although its two characters are
  // present.
  EXPECT_THROW(ReadVR(longVRCut, offset), DcmError);
}

// Length readers: the bytes hold the length field at offset 0; the value would follow it.
struct VLCase {
  const char* name;
  // Every length reader takes the buffer, the offset of the length field, the element's tag and
  // the whole file's size.
  int32_t (*reader)(ByteSpan, size_t&, uint32_t, size_t);
  ByteVector field;
  uint32_t tag;
  size_t fileSize;
  std::optional<int32_t> vl;  // nullopt: raises
  const char* message = "";
};

class VLReaderTest : public testing::TestWithParam<VLCase> {};

TEST_P(VLReaderTest, ChecksAgainstFileSize) {
  const VLCase& c = GetParam();
  size_t offset = 0;
  if (c.vl) {
    EXPECT_EQ(c.reader(c.field, offset, c.tag, c.fileSize), *c.vl);
    // A successful read moves the offset past the whole length field, 2 or 4 bytes.
    EXPECT_EQ(offset, c.field.size());
  } else {
    try {
      c.reader(c.field, offset, c.tag, c.fileSize);
      ADD_FAILURE() << "no error";
    } catch (const DcmError& e) {
      // The message is compared exactly, so its wording and spacing are part of what each reader
      // must keep.
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_EQ(e.code(), DcmErrorCode::LengthCheck);
    }
  }
}

const ByteVector kUndefined{0xFF, 0xFF, 0xFF, 0xFF};

INSTANTIATE_TEST_SUITE_P(
    Dcmelemfun, VLReaderTest,
    testing::Values(
        VLCase{"LitShortExact", ReadLitShortVL_Disk, {4, 0}, 0x00100010, 6, 4},
        VLCase{"LitShortOneMore",
               ReadLitShortVL_Disk,
               {5, 0},
               0x00100010,
               6,
               std::nullopt,
               "Exception:ReadLitShortVL_Disk."},
        VLCase{
            "LitShortDelimiterUnchecked", ReadLitShortVL_Disk, {0xFF, 0xFF}, 0xFFFEE00D, 2, 0xFFFF},
        VLCase{"BigShortOneMore",
               ReadBigShortVL_Disk,
               {0, 5},
               0x00100010,
               6,
               std::nullopt,
               "Exception:ReadBigShortVL_Disk."},
        VLCase{"BigShortExact", ReadBigShortVL_Disk, {0, 4}, 0x00100010, 6, 4},
        VLCase{"LitLongExact", ReadLitLongVL_Disk, {8, 0, 0, 0}, 0x7FE00010, 12, 8},
        VLCase{"LitLongOneMore",
               ReadLitLongVL_Disk,
               {9, 0, 0, 0},
               0x7FE00010,
               12,
               std::nullopt,
               "Exception:ReadLitLongVL_Disk."},
        VLCase{"LitLongUndefinedDictSQ", ReadLitLongVL_Disk, kUndefined, 0x00081140, 4, -1},
        VLCase{"LitLongUndefinedDictPN", ReadLitLongVL_Disk, kUndefined, 0x00100010, 4,
               std::nullopt, "Exception:ReadLitLongVL_Disk."},
        VLCase{"LitLongUndefinedPrivateUN", ReadLitLongVL_Disk, kUndefined, 0x00291010, 4, -1},
        VLCase{"LitLongUndefinedPixelData", ReadLitLongVL_Disk, kUndefined, 0x7FE00010, 4, -1},
        VLCase{"LitLongUndefinedItem", ReadLitLongVL_Disk, kUndefined, 0xFFFEE000, 4, -1},
        VLCase{"LitLongItemTooLong",
               ReadLitLongVL_Disk,
               {9, 0, 0, 0},
               0xFFFEE000,
               12,
               std::nullopt,
               "Exception:ReadLitLongVL_Disk."},
        VLCase{"LitLongSeqDelimiterAnyLength", ReadLitLongVL_Disk, {9, 0, 0, 0}, 0xFFFEE0DD, 4, 9},
        VLCase{"LitLongHugeNotOverflowing",
               ReadLitLongVL_Disk,
               {0xFE, 0xFF, 0xFF, 0xFF},
               0x7FE00010,
               4,
               std::nullopt,
               "Exception:ReadLitLongVL_Disk."},
        VLCase{"BigLongUndefinedDictPN", ReadBigLongVL_Disk, kUndefined, 0x00100010, 4,
               std::nullopt, "Exception: ReadBigLongVL_Disk."},
        VLCase{"BigLongExact", ReadBigLongVL_Disk, {0, 0, 0, 8}, 0x7FE00010, 12, 8},
        VLCase{"BigLongUndefinedDictSQ", ReadBigLongVL_Disk, kUndefined, 0x00081140, 4, -1}),
    [](const testing::TestParamInfo<VLCase>& info) { return info.param.name; });

TEST(ByteReaders, ReadValue) {
  const ByteVector bytes{1, 2, 3, 4};
  TDcmElem elem;
  elem.VL = 3;
  size_t offset = 1;
  // ReadValue copies VL bytes from the offset into VF and advances past them: from offset 1 it
  // takes {2,3,4} and ends at 4.
  ReadValue(bytes, offset, elem);
  EXPECT_EQ(elem.VF, (ByteVector{2, 3, 4}));
  EXPECT_EQ(offset, 4u);

  TDcmElem empty;
  empty.VF = {9};
  ReadValue(bytes, offset, empty);
  // At VL 0 the old VF stays, so a caller reusing an element clears VF itself; a value running
  // past the buffer, or one of undefined length, raises.
  EXPECT_EQ(empty.VF, ByteVector{9});  // VL 0 changes nothing
  EXPECT_EQ(offset, 4u);

  TDcmElem past;
  past.VL = 2;
  offset = 3;
  EXPECT_THROW(ReadValue(bytes, offset, past), DcmError);
  TDcmElem undefined;
  undefined.VL = kUndefinedLength;
  offset = 0;
  EXPECT_THROW(ReadValue(bytes, offset, undefined), DcmError);
}

TEST(ByteWriters, FieldsAreByteExact) {
  ByteVector out;
  size_t pos = 0;
  WriteTagLE(out, pos, 0x00280010);
  WriteTagBE(out, pos, 0x00280010);
  // A long VR is written with its two reserved zero bytes, a short VR with its characters only.
  WriteVR(out, pos, "OW");
  WriteVR(out, pos, "US");
  WriteUInt16LE(out, pos, 0x1234);
  WriteUInt16BE(out, pos, 0x1234);
  WriteUInt32LE(out, pos, 0x12345678);
  WriteUInt32BE(out, pos, 0x12345678);
  const ByteVector expected{0x28, 0x00, 0x10, 0x00,  // tag LE
                            0x00, 0x28, 0x00, 0x10,  // tag BE
                            'O',  'W',  0,    0,     // long VR with reserved bytes
                            'U',  'S',               // short VR
                            0x34, 0x12, 0x12, 0x34,  // u16 LE, BE
                            0x78, 0x56, 0x34, 0x12, 0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(out, expected);
  EXPECT_EQ(pos, expected.size());

  // And back: the readers give what was written.
  size_t offset = 0;
  EXPECT_EQ(ReadTagLE(out, offset), 0x00280010u);
  EXPECT_EQ(ReadTagBE(out, offset), 0x00280010u);
  EXPECT_EQ(ReadVR(out, offset), "OW");
  EXPECT_EQ(ReadVR(out, offset), "US");

  // Writing at an earlier position overwrites without growing.
  pos = 0;
  // Writing at an earlier position overwrites in place, and the size stays 26.
  WriteUInt32LE(out, pos, 0);
  EXPECT_EQ(out.size(), expected.size());
  EXPECT_EQ(out[0], 0);
}

TEST(ByteWriters, WriteValueSwapsOnlyAcrossByteOrders) {
  // WriteValue swaps the value when the source and target syntaxes differ in byte order: little to
  // big and big to implicit little both swap. JPEG baseline to explicit little and a syntax to
  // itself copy the bytes as they are.
  struct Case {
    const char* name;
    int from, to;
    ByteVector written;
  } cases[] = {
      {"LE to BE", kExplicitVRLittleEndian, kExplicitVRBigEndian, {0, 0, 0, 4}},
      {"BE to implicit", kExplicitVRBigEndian, kImplicitVRLittleEndian, {0, 0, 0, 4}},
      {"JPEG to LE", kJpegBaseline, kExplicitVRLittleEndian, {4, 0, 0, 0}},
      {"same", kExplicitVRBigEndian, kExplicitVRBigEndian, {4, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteVector out;
    size_t pos = 0;
    WriteValue(out, pos, "UL", 4, c.from, c.to, ByteVector{4, 0, 0, 0});
    EXPECT_EQ(out, c.written);
    EXPECT_EQ(pos, 4u);
  }
  ByteVector out;
  size_t pos = 0;
  // At VL 0 nothing is written, whatever syntaxes are passed.
  WriteValue(out, pos, "UL", 0, 2, 3, ByteVector{});
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace velmora::dicom
