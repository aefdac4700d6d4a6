// Malformed input: every failure is a clean -1 with the reader's message, never a read past the
// buffer (run under the sanitizer build).
#include <gtest/gtest.h>

#include <random>

#include "dcm_bytes.h"
#include "dicom/core/dcm_tags.h"
#include "dicom/io/dcm_reader.h"

namespace velmora::dicom {
namespace {

using namespace testing;

// Feeds the reader files that are each broken in one way and checks that ParseDicomFile returns
// -1, builds no data set and gives the expected message, then checks that nesting at the depth
// limit still parses. Two sweeps take four good files that use meta, both length kinds of
// sequence, private data and native or encapsulated pixels. They parse every truncated prefix and
// many randomly mutated copies of these files. Any parse that still succeeds must give a flat list
// that passes the level and length rules in expectWellFormed.
constexpr auto kLE = Enc::ExplicitLE;
constexpr auto kIm = Enc::ImplicitLE;
constexpr auto kBE = Enc::ExplicitBE;

// Wraps one UI element in depth undefined-length sequences, each holding one undefined-length
// item; depth 0 gives the bare element. The loop builds from the inside out, so the outermost
// sequence is added last. Each level adds four records once parsed (sequence, item, item
// delimiter, sequence delimiter), so depth 128 gives 128 * 4 + 1 = 513 records.
Bytes nested(Enc enc, int depth) {
  Bytes inner = elem(enc, 0x00081150, "UI", text("1.2"));
  for (int i = 0; i < depth; ++i) inner = undefinedSeq(enc, 0x00081140, undefinedItem(enc, inner));
  return inner;
}

// One failing input: name becomes the gtest case name, file is the whole byte stream, and message
// is the text the reader's error must begin with.
struct BadCase {
  const char* name;
  Bytes file;
  const char* message;
};

class MalformedTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(MalformedTest, FailsWithMessage) {
  const BadCase& c = GetParam();
  DcmCoreState state;
  std::string message;
  EXPECT_EQ(ParseDicomFile(c.file, state, {}, &message), -1);
  // The fixed text first; a length check then says in words which value is too long.
  EXPECT_EQ(message.substr(0, std::string_view(c.message).size()), c.message);
  // Length errors end in "VL_Disk." and their full text carries the element's numbers, so only a
  // fixed phrase is looked for; on a miss the whole message is printed.
  if (std::string_view(c.message).ends_with("VL_Disk.")) {
    EXPECT_NE(message.find(" bytes long, longer than the "), std::string::npos) << message;
  } else if (std::string_view(c.message) == "Exception: unknown transfer syntax.") {
    EXPECT_NE(message.find("The file"), std::string::npos) << message;
  } else {
    EXPECT_EQ(message, c.message);
  }
  // Even after a failure the file meta list keeps its ten entries, while the data set is left
  // null.
  EXPECT_EQ(state.DataSet, nullptr);
  EXPECT_EQ(state.FileMeta.ElemList.size(), 10u);
}

// Transfer syntax UIDs from the DICOM standard: explicit VR little endian, implicit VR little
// endian, explicit VR big endian and JPEG baseline. With kJpeg the pixel data is read as
// encapsulated fragments, which the fragment cases rely on.
const char* kLE1 = "1.2.840.10008.1.2.1";
const char* kIm1 = "1.2.840.10008.1.2";
const char* kBE1 = "1.2.840.10008.1.2.2";
const char* kJpeg = "1.2.840.10008.1.2.4.50";

// Worked sizes for two cases: in ElementOverrunsItem the item claims 6 bytes, but its PN element
// takes an 8-byte header plus 4 value bytes, 12 in all. In ItemOverrunsSequence the sequence
// claims 8 bytes, but its item takes an 8-byte item header plus a 10-byte element.
// Undefined-length constructs that are never closed run into the end of the buffer instead. The
// depth cases test the nesting limit from above in both explicit and implicit encoding.
INSTANTIATE_TEST_SUITE_P(
    DcmReader, MalformedTest,
    ::testing::Values(
        BadCase{"ElementLengthPastEnd",
                part10(kLE1, cat({header(kLE, 0x00100010, "PN", 10), text("AB")})),
                "Exception:ReadLitShortVL_Disk."},
        BadCase{"LongLengthPastEnd",
                part10(kLE1, cat({header(kLE, 0x00091010, "OB", 100), Bytes(4, 0)})),
                "Exception:ReadLitLongVL_Disk."},
        BadCase{"SequenceLengthPastEnd",
                part10(kLE1, cat({header(kLE, 0x00081140, "SQ", 1000), item(kLE, 0)})),
                "Exception:ReadLitLongVL_Disk."},
        BadCase{"ImplicitLengthPastEnd",
                part10(kIm1, cat({header(kIm, 0x00100010, "PN", 0x7FFFFFF0), text("AB")})),
                "Exception:ReadLitLongVL_Disk."},
        BadCase{"BigEndianShortPastEnd",
                part10(kBE1, cat({header(kBE, 0x00100010, "PN", 10), text("AB")})),
                "Exception:ReadBigShortVL_Disk."},
        BadCase{"BigEndianLongPastEnd",
                part10(kBE1, cat({header(kBE, 0x00091010, "OB", 100), Bytes(4, 0)})),
                "Exception: ReadBigLongVL_Disk."},
        BadCase{"ImplicitUndefinedKnownNonSequence",
                part10(kIm1, cat({header(kIm, 0x00100010, "PN", kUndef), text("AB")})),
                "Exception:ReadLitLongVL_Disk."},
        BadCase{"ItemLengthPastEnd",
                part10(kLE1, cat({header(kLE, 0x00081140, "SQ", kUndef), item(kLE, 50)})),
                "Exception:ReadLitLongVL_Disk."},
        BadCase{"TruncatedTag",
                part10(kLE1, cat({elem(kLE, 0x00100010, "PN", text("AB")), Bytes{0x10, 0x00}})),
                "Exception: read past the end of the data."},
        BadCase{"TruncatedVR",
                part10(kLE1, cat({elem(kLE, 0x00100010, "PN", text("AB")), tagBytes(0x00100020),
                                  Bytes{'L'}})),
                "Exception: read past the end of the data."},
        BadCase{"UndefinedSequenceNeverClosed",
                part10(kLE1, cat({header(kLE, 0x00081140, "SQ", kUndef), undefinedItem(kLE, {})})),
                "Exception: read past the end of the data."},
        BadCase{"DeepNesting", part10(kLE1, nested(kLE, 200)),
                "Exception: sequences nested too deep."},
        BadCase{"DeepNestingImplicit", part10(kIm1, nested(kIm, 129)),
                "Exception: sequences nested too deep."},
        BadCase{"NonItemInUndefinedSequence",
                part10(kLE1, cat({header(kLE, 0x00081140, "SQ", kUndef),
                                  elem(kLE, 0x00100010, "PN", text("AB")), seqDelim(kLE)})),
                "Exception: an item was expected."},
        BadCase{"NonItemInDefinedSequence",
                part10(kLE1, definedSeq(kLE, 0x00081140, elem(kLE, 0x00100010, "PN", text("AB")))),
                "Exception: an item was expected."},
        BadCase{"ItemDelimiterInItemPosition",
                part10(kLE1,
                       cat({header(kLE, 0x00081140, "SQ", kUndef), itemDelim(kLE), seqDelim(kLE)})),
                "Exception: an item was expected."},
        BadCase{
            "ElementOverrunsItem",
            part10(kLE1,
                   cat({definedSeq(kLE, 0x00081140,
                                   cat({item(kLE, 6), elem(kLE, 0x00100010, "PN", text("ABCD"))})),
                        elem(kLE, 0x00100020, "LO", text("ID"))})),
            "Exception: an element runs past the end of its item."},
        BadCase{"ItemOverrunsSequence",
                part10(kLE1, cat({header(kLE, 0x00081140, "SQ", 8),
                                  definedItem(kLE, elem(kLE, 0x00100010, "PN", text("AB"))),
                                  elem(kLE, 0x00100020, "LO", text("ID"))})),
                "Exception: an item runs past the end of its sequence."},
        BadCase{"SequenceDelimiterAsElement",
                part10(kLE1, cat({elem(kLE, 0x00100010, "PN", text("AB")),
                                  itemHeader(kLE, 0xFFFEE0DD, 0x7FFFFFFF)})),
                "Exception: an item or delimiter where an element was expected."},
        BadCase{"SequenceDelimiterInsideItem",
                part10(kLE1, undefinedSeq(kLE, 0x00081140,
                                          cat({item(kLE, kUndef),
                                               itemHeader(kLE, 0xFFFEE0DD, 0x7FFFFFFF)}))),
                "Exception: an item or delimiter where an element was expected."},
        BadCase{"ExplicitUNUndefinedNeverClosed",
                part10(kLE1, cat({header(kLE, 0x00291010, "UN", kUndef),
                                  undefinedItem(Enc::ImplicitLE, {})})),
                "Exception: read past the end of the data."},
        BadCase{
            "ExplicitOBUndefinedInsideItem",
            part10(kLE1,
                   undefinedSeq(kLE, 0x00880200,
                                undefinedItem(kLE, cat({header(kLE, kPixelDataTag, "OB", kUndef),
                                                        item(kLE, 0), seqDelim(kLE)})))),
            "Exception: undefined length of a value."},
        BadCase{"ImplicitPrivateUndefinedNotSequence",
                part10(kIm1, cat({header(kIm, 0x00291010, "UN", kUndef), Bytes(8, 1)})),
                "Exception: undefined length of a value."},
        BadCase{"FragmentOfUndefinedLength",
                part10(kJpeg, cat({header(kLE, kPixelDataTag, "OB", kUndef), item(kLE, kUndef),
                                   Bytes(8, 0)})),
                "Exception: pixel data fragment of undefined length."},
        BadCase{"NonItemAmongFragments",
                part10(kJpeg, cat({header(kLE, kPixelDataTag, "OB", kUndef), item(kLE, 0),
                                   elem(kLE, 0x00100010, "PN", text("AB")), seqDelim(kLE)})),
                "Exception: a pixel data fragment was expected."},
        BadCase{"FragmentsNeverClosed",
                part10(kJpeg, cat({header(kLE, kPixelDataTag, "OB", kUndef), item(kLE, 0),
                                   definedItem(kLE, Bytes{1, 2})})),
                "Exception: read past the end of the data."},
        BadCase{"NativePixelDataUndefined",
                part10(kLE1, cat({us(kLE, 0x00280010, 1), header(kLE, kPixelDataTag, "OB", kUndef),
                                  item(kLE, 0), seqDelim(kLE)})),
                "Exception: native pixel data of undefined length."},
        BadCase{"MetaElementUndefined",
                part10(kLE1, elem(kLE, 0x00100010, "PN", text("AB")),
                       header(kLE, 0x00020099, "UN", kUndef)),
                "Exception: meta element of undefined length."},
        BadCase{"MetaElementPastEnd",
                part10(kLE1, {}, cat({header(kLE, 0x00020013, "SH", 40), text("X")})),
                "Exception:ReadLitShortVL_Disk."},
        BadCase{"BareTransferSyntaxTooLong", cat({header(kLE, 0x00020010, "UI", 200), text("1.2")}),
                "Exception:ReadLitShortVL_Disk."},
        BadCase{"Empty", Bytes{}, "Exception: read past the end of the data."},
        BadCase{"ThreeBytes", Bytes{8, 0, 5}, "Exception: read past the end of the data."},
        BadCase{"PreambleOnly", cat({Bytes(128, 0), Bytes{'D', 'I', 'C', 'M'}}),
                "Exception: unknown transfer syntax."}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return info.param.name; });

// The other side of the depth limit: 128 nested sequences parse, while 129 fail in the implicit
// case above.
TEST(Malformed, NestingUpToTheLimitParses) {
  DcmCoreState state;
  std::string message;
  EXPECT_EQ(ParseDicomFile(part10(kLE1, nested(kLE, 128)), state, {}, &message), 0) << message;
  EXPECT_EQ(state.DataSet->ElemList.size(), 128u * 4 + 1);
}

// A file that uses every construct: meta, sequences of both length kinds, private data, pixels.
Bytes richFile(Enc enc, const char* uid, bool encapsulated) {
  // The same two items go into one defined and one undefined sequence. The first is an undefined
  // item holding a UI and a defined sequence with one defined item; the second is a defined item
  // with one UI. So both length kinds appear at two levels of nesting.
  const Bytes items =
      cat({undefinedItem(
               enc, cat({elem(enc, 0x00081150, "UI", text("1.2.3")),
                         definedSeq(enc, 0x00081199, definedItem(enc, us(enc, 0x00280010, 7)))})),
           definedItem(enc, elem(enc, 0x00081155, "UI", text("4.5")))});
  // Encapsulated pixels are an undefined-length OB with an empty offset table item, one 4-byte
  // fragment and a sequence delimiter. Native pixels are a plain 4-byte OB.
  Bytes pixels = encapsulated ? cat({header(enc, kPixelDataTag, "OB", kUndef), item(enc, 0),
                                     definedItem(enc, Bytes{1, 2, 3, 4}), seqDelim(enc)})
                              : cat({header(enc, kPixelDataTag, "OB", 4), Bytes{1, 2, 3, 4}});
  // The group length value is written in the body's own byte order, because elem copies value
  // bytes as given. Group lengths are dropped from the parsed list, so this element adds no
  // record.
  return part10(
      uid, cat({elem(enc, 0x00080000, "UL", u32(0, enc == kBE)),
                elem(enc, 0x00080060, "CS", text("OT")), definedSeq(enc, 0x00081140, items),
                undefinedSeq(enc, 0x00081115, items), elem(enc, 0x00091010, "LO", text("private")),
                us(enc, 0x00280010, 2), us(enc, 0x00280011, 2), us(enc, 0x00280100, 8), pixels}));
}

// records is the length of the flat list that a full parse of file must give.
struct RichCase {
  const char* name;
  Bytes file;
  size_t records;
};

// The counts add up if every item and sequence ends in a delimiter record and the group length is
// dropped. Each sequence gives 13 records, and CS, LO, three US and native pixel data add 6, for
// 32. Encapsulated pixel data gives 4 records instead of 1, for 35.
std::vector<RichCase> richFiles() {
  return {{"explicit LE", richFile(kLE, kLE1, false), 32},
          {"implicit", richFile(kIm, kIm1, false), 32},
          {"explicit BE", richFile(kBE, kBE1, false), 32},
          {"JPEG", richFile(kLE, kJpeg, true), 35}};
}

// Every list the reader builds keeps the flat-list invariants.
void expectWellFormed(const TDcmDataSet& ds) {
  // previous starts at 0, so the first record may sit at level 0 or 1. After that, no record may
  // step more than one level deeper than the one before it.
  int32_t previous = 0;
  bool pixelSeen = false;
  for (const TDcmElem& e : ds.ElemList) {
    EXPECT_GE(e.ElemLevel, 0);
    EXPECT_LE(e.ElemLevel, previous + 1);
    // Items, delimiters and top-level pixel data are exempt from the size check below.
    const bool hasValue =
        GroupOfTag(e.Tag) != kItemGroup && !(e.Tag == kPixelDataTag && e.ElemLevel == 0);
    // A VL of 0 or below, including -1 for undefined length, skips the check.
    if (hasValue && e.VL > 0) {
      EXPECT_EQ(e.VF.size(), size_t(e.VL));
    }
    if (e.ElemLevel == 0 && e.Tag == kPixelDataTag) {
      EXPECT_FALSE(pixelSeen) << "a second top-level pixel data";
      pixelSeen = true;
    }
    previous = e.ElemLevel;
  }
}

// Cuts each file at every length from 0 to one byte short of its end. A prefix may fail with any
// message, which is not checked here. A prefix that still parses must give a well-formed list no
// longer than the full one.
TEST(Malformed, EveryTruncationFailsCleanly) {
  for (const RichCase& c : richFiles()) {
    SCOPED_TRACE(c.name);
    DcmCoreState full;
    std::string message;
    // ASSERT ends this file's checks if the uncut file fails, since every prefix is compared
    // against its list.
    ASSERT_EQ(ParseDicomFile(c.file, full, {}, &message), 0) << message;
    EXPECT_EQ(full.DataSet->ElemList.size(), c.records);
    for (size_t size = 0; size < c.file.size(); ++size) {
      DcmCoreState state;
      const ByteSpan cut(c.file.data(), size);
      // This call passes no message pointer; only the return code matters.
      if (ParseDicomFile(cut, state) == 0) {
        expectWellFormed(*state.DataSet);
        EXPECT_LE(state.DataSet->ElemList.size(), full.DataSet->ElemList.size());
      }
    }
  }
}

TEST(Malformed, RandomMutationsNeverCrash) {
  // A fixed seed makes every run draw the same mutations, so a failing round repeats.
  std::mt19937 random(20261213);
  for (const RichCase& c : richFiles()) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 1500; ++round) {
      Bytes file = c.file;
      // Each round changes one to four bytes of a fresh copy, so mutations never build up across
      // rounds.
      const int flips = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < flips; ++i) {
        // Offsets from 128 on leave the preamble alone but can hit the DICM marker, the meta or
        // the body. Every rich file is longer than 128 bytes, so the modulus is never zero.
        const size_t at = 128 + random() % (file.size() - 128);
        // About one write in three is 0xFF, which can turn a length into the undefined marker or a
        // very large value; the rest are random bytes. The condition and the value draw from the
        // generator separately.
        file[at] = static_cast<uint8_t>(random() % 3 == 0 ? 0xFF : random());
      }
      DcmCoreState state;
      // Only success is checked; any failure return is accepted.
      if (ParseDicomFile(file, state) == 0) expectWellFormed(*state.DataSet);
    }
  }
}

}  // namespace
}  // namespace velmora::dicom
