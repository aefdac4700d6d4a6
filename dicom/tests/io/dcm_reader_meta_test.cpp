// File meta, transfer syntax detection and the closing steps of the parse.
#include <gtest/gtest.h>

#include "dcm_bytes.h"
#include "dicom/core/dcm_tags.h"
#include "dicom/io/dcm_reader.h"

namespace velmora::dicom {
namespace {

using namespace testing;

// Tests the steps before and after the body is read. ReadFileMeta finds the file meta, the
// transfer syntax and the offset where the data set starts. GuessTransferSyntax judges files
// without meta from the shape of their first elements. ParseDicomFile rejects syntaxes it cannot
// read and empty data sets, and it drops group lengths and trailing padding at every level. The
// codes seen here are 0 when no rule decides, 1 for implicit VR little endian, 2 for explicit VR
// little endian and 3 for explicit VR big endian. Other known UIDs give codes of their own.
constexpr auto kLE = Enc::ExplicitLE;

// A small body: (0008,0005) CS, (0008,0060) CS, (0010,0010) PN.
Bytes smallBody(Enc enc) {
  return cat({elem(enc, 0x00080005, "CS", text("ISO_IR 100")),
              elem(enc, 0x00080060, "CS", text("CT")),
              elem(enc, 0x00100010, "PN", text("Doe^John"))});
}

// One ReadFileMeta input, with the code, offset, meta flag and transfer syntax UID it must
// produce.
struct MetaCase {
  const char* name;
  Bytes file;
  int code;             // ReadFileMeta result
  size_t dataSetStart;  // where the data set begins
  bool hasFileMeta;
  const char* uid;  // TransferSyntaxUID afterwards
};

class ReadFileMetaTest : public ::testing::TestWithParam<MetaCase> {};

TEST_P(ReadFileMetaTest, FindsSyntaxAndDataSet) {
  const MetaCase& c = GetParam();
  DcmCoreState state;
  // The offset starts far from any expected value, so the check shows that ReadFileMeta wrote it,
  // even where the answer is 0.
  size_t offset = 12345;
  EXPECT_EQ(ReadFileMeta(c.file, state, offset), c.code);
  EXPECT_EQ(offset, c.dataSetStart);
  EXPECT_EQ(state.HasFileMeta, c.hasFileMeta);
  EXPECT_EQ(state.TransferSyntaxUID, c.uid);
  EXPECT_EQ(state.FileMeta.ElemList.size(), 10u);  // the file's values land in the default ten
}

// Always appends a NUL, unlike text, which pads odd strings with a blank. The 19-character
// explicit little endian UID becomes 20 bytes, so its element is 8 + 20 = 28 bytes and the data
// set starts at 132 + 28 = 160. The expected UID has no NUL, so the reader drops the padding.
Bytes withNul(std::string uid) {
  Bytes b(uid.begin(), uid.end());
  b.push_back(0);
  return b;
}

// kBody is explicit little endian. kShortMetaEnd is the size of a Part 10 file with an empty body,
// which is where its data set begins.
const Bytes kBody = smallBody(kLE);
const size_t kShortMetaEnd = part10("1.2.840.10008.1.2.1", {}).size();

// MetaWithoutTransferSyntax has only a 14-byte (0002,0001) element after the 132 bytes of preamble
// and marker: a 12-byte long-VR header plus 2 value bytes. It ends up with the implicit UID.
// BareTransferSyntaxImplicit skips an 8-byte implicit header plus the 17-character UID padded to
// 18, giving 26. Meta elements beyond the ten defaults, as in ExtraMetaSkipped, are passed over. A
// DICM marker followed by implicit VR meta counts as no meta, so the offset stays 0.
INSTANTIATE_TEST_SUITE_P(
    DcmReader, ReadFileMetaTest,
    ::testing::Values(
        MetaCase{"ExplicitLE", part10("1.2.840.10008.1.2.1", kBody), 2, kShortMetaEnd, true,
                 "1.2.840.10008.1.2.1"},
        MetaCase{"UidPaddedWithNul",
                 cat({Bytes(128, 0), Bytes{'D', 'I', 'C', 'M'},
                      elem(kLE, 0x00020010, "UI", withNul("1.2.840.10008.1.2.1")), kBody}),
                 2, 132 + 28, true, "1.2.840.10008.1.2.1"},
        MetaCase{"Jpeg2000Unknown", part10("1.2.840.10008.1.2.4.90", kBody), 0,
                 part10("1.2.840.10008.1.2.4.90", {}).size(), true, "1.2.840.10008.1.2.4.90"},
        MetaCase{"RleLossless", part10("1.2.840.10008.1.2.5", kBody), 522,
                 part10("1.2.840.10008.1.2.5", {}).size(), true, "1.2.840.10008.1.2.5"},
        MetaCase{"JpegLossless70", part10("1.2.840.10008.1.2.4.70", kBody), 21,
                 part10("1.2.840.10008.1.2.4.70", {}).size(), true, "1.2.840.10008.1.2.4.70"},
        MetaCase{"ExtraMetaSkipped",
                 part10("1.2.840.10008.1.2", smallBody(Enc::ImplicitLE),
                        cat({elem(kLE, 0x00020016, "AE", text("SRC")),
                             elem(kLE, 0x00020017, "AE", text("SEND")),
                             elem(kLE, 0x00020018, "AE", text("RECV"))})),
                 1,
                 part10("1.2.840.10008.1.2", {},
                        cat({elem(kLE, 0x00020016, "AE", text("SRC")),
                             elem(kLE, 0x00020017, "AE", text("SEND")),
                             elem(kLE, 0x00020018, "AE", text("RECV"))}))
                     .size(),
                 true, "1.2.840.10008.1.2"},
        MetaCase{"MetaWithoutTransferSyntax",
                 cat({Bytes(128, 0), Bytes{'D', 'I', 'C', 'M'},
                      elem(kLE, 0x00020001, "OB", Bytes{0, 1}), smallBody(Enc::ImplicitLE)}),
                 1, 132 + 14, true, "1.2.840.10008.1.2"},
        MetaCase{"NoPreambleExplicitLE", smallBody(kLE), 2, 0, false, "1.2.840.10008.1.2.1"},
        MetaCase{"NoPreambleImplicit", smallBody(Enc::ImplicitLE), 1, 0, false,
                 "1.2.840.10008.1.2"},
        MetaCase{"NoPreambleExplicitBE", smallBody(Enc::ExplicitBE), 3, 0, false,
                 "1.2.840.10008.1.2.2"},
        MetaCase{"NoPreambleSequenceFirstLE",
                 undefinedSeq(kLE, 0x00081140,
                              undefinedItem(kLE, elem(kLE, 0x00081150, "UI", text("1.2")))),
                 2, 0, false, "1.2.840.10008.1.2.1"},
        MetaCase{"NoPreambleSequenceFirstBE",
                 undefinedSeq(Enc::ExplicitBE, 0x00081140,
                              undefinedItem(Enc::ExplicitBE,
                                            elem(Enc::ExplicitBE, 0x00081150, "UI", text("1.2")))),
                 3, 0, false, "1.2.840.10008.1.2.2"},
        MetaCase{"NoPreamblePrivateFirst",
                 cat({elem(kLE, 0x00090010, "LO", text("ACME")), smallBody(kLE)}), 0, 0, false,
                 "1.2.840.10008.1.2"},
        MetaCase{"BareTransferSyntaxExplicit",
                 cat({elem(kLE, 0x00020010, "UI", text("1.2.840.10008.1.2.1")), smallBody(kLE)}), 2,
                 28, false, "1.2.840.10008.1.2.1"},
        MetaCase{"BareTransferSyntaxImplicit",
                 cat({elem(Enc::ImplicitLE, 0x00020010, "UI", text("1.2.840.10008.1.2")),
                      smallBody(Enc::ImplicitLE)}),
                 1, 26, false, "1.2.840.10008.1.2"},
        MetaCase{"DicmWithImplicitMetaIsNoMeta",
                 cat({Bytes(128, 0), Bytes{'D', 'I', 'C', 'M'},
                      elem(Enc::ImplicitLE, 0x00020010, "UI", text("1.2.840.10008.1.2")),
                      smallBody(kLE)}),
                 0, 0, false, "1.2.840.10008.1.2"}),
    [](const ::testing::TestParamInfo<MetaCase>& info) { return info.param.name; });

// Without file meta the guessed syntax goes into the meta list. Entry 4 holds the explicit little
// endian UID padded with a blank to 20 bytes, as text pads it, and entry 0 holds the group length.
TEST(ReadFileMeta, NoMetaWritesGuessIntoMeta) {
  DcmCoreState state;
  size_t offset = 0;
  const Bytes file = smallBody(kLE);
  ASSERT_EQ(ReadFileMeta(file, state, offset), 2);
  const TDcmElem& ts = state.FileMeta.ElemList[4];
  EXPECT_EQ(ts.VL, 20);
  EXPECT_EQ(ts.VF, text("1.2.840.10008.1.2.1"));
  EXPECT_EQ(state.FileMeta.ElemList[0].VF, u32(102));  // group length recomputed
}

TEST(ReadFileMeta, FileValuesReplaceDefaults) {
  // The first preamble byte is marked, so a later check shows that the preamble is copied from the
  // file.
  const Bytes preamble = [] {
    Bytes p(128, 0);
    p[0] = 0xAB;
    return p;
  }();
  const Bytes meta =
      cat({elem(kLE, 0x00020000, "UL", u32(0)), elem(kLE, 0x00020001, "OB", Bytes{0, 1}),
           elem(kLE, 0x00020002, "UI", text("1.2.3")),
           elem(kLE, 0x00020010, "UI", text("1.2.840.10008.1.2.1")),
           elem(kLE, 0x00020013, "SH", Bytes{}),  // length 0 clears the value
           elem(kLE, 0x00020102, "OB", Bytes{7, 7})});
  const Bytes file = cat({preamble, Bytes{'D', 'I', 'C', 'M'}, meta, smallBody(kLE)});
  DcmCoreState state;
  // Entry 6 gets a value before the read, so the test can see the file's empty (0002,0013) clear
  // it rather than leave it.
  state.FileMeta.ElemList[6].VF = {'X', 'Y'};
  state.FileMeta.ElemList[6].VL = 2;
  size_t offset = 0;
  ASSERT_EQ(ReadFileMeta(file, state, offset), 2);
  const auto& list = state.FileMeta.ElemList;
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list[2].VF, text("1.2.3"));
  EXPECT_EQ(list[6].VL, 0);
  EXPECT_TRUE(list[6].VF.empty());
  EXPECT_EQ(list[9].VF, (Bytes{7, 7}));
  EXPECT_EQ(list[0].VF, u32(0));  // the file's group length, as read
  EXPECT_EQ(state.FileMeta.Preamble[0], 0xAB);
  EXPECT_EQ(state.FileMeta.CurIndex, 0);
}

// The first element is private (group 0009), so the guess cannot rest on a known first element.
Bytes privateFirst(Enc enc) {
  return cat({elem(enc, 0x00090010, "LO", text("ACME")), elem(enc, 0x00091001, "LO", text("X")),
              elem(enc, 0x00100010, "PN", text("DOE^J"))});
}

// A known first element, then a private creator and its element, then a known one.
Bytes privateSecond(Enc enc) {
  return cat({elem(enc, 0x00080016, "UI", text("1.2.840.10008.5.1.4.1.1.7")),
              elem(enc, 0x00090010, "LO", text("ACME")), elem(enc, 0x00091001, "LO", text("X")),
              elem(enc, 0x00100010, "PN", text("DOE^J"))});
}

// Each case is bare bytes with no preamble or meta. "explicit value too long" declares 200 bytes
// but holds 2. In the no-VR case, "xy" is no VR, and read as implicit, the length bytes x, y, 2, 0
// give a value far longer than the 10-byte input. "too short" has three bytes, less than one tag,
// and gives -1.
TEST(GuessTransferSyntax, Rules) {
  struct Case {
    const char* name;
    Bytes bytes;
    int code;
  } cases[] = {
      {"explicit LE", smallBody(kLE), 2},
      {"explicit BE", smallBody(Enc::ExplicitBE), 3},
      {"implicit", smallBody(Enc::ImplicitLE), 1},
      {"group length first", cat({elem(kLE, 0x00080000, "UL", u32(30)), smallBody(kLE)}), 2},
      {"unknown group", cat({elem(kLE, 0x00090010, "LO", text("X")), smallBody(kLE)}), 0},
      {"command group 0000 is not known",
       cat({elem(kLE, 0x00000002, "UI", text("1.2")), smallBody(kLE)}), 0},
      {"explicit second VR differs",
       cat({elem(kLE, 0x00080005, "CS", text("A")), elem(kLE, 0x00080060, "LO", text("CT")),
            smallBody(kLE)}),
       0},
      {"explicit value too long", cat({header(kLE, 0x00080005, "CS", 200), text("AB")}), 0},
      {"implicit second unknown",
       cat({elem(Enc::ImplicitLE, 0x00080005, "CS", text("A")),
            elem(Enc::ImplicitLE, 0x00090010, "LO", text("B")), smallBody(Enc::ImplicitLE)}),
       0},
      {"implicit sequence first",
       cat({undefinedSeq(
           Enc::ImplicitLE, 0x00081140,
           undefinedItem(Enc::ImplicitLE, elem(Enc::ImplicitLE, 0x00081150, "UI", text("1"))))}),
       1},
      // A first element the dictionary does not know: judged by the shape of the first three.
      {"private first, explicit LE", privateFirst(kLE), 2},
      {"private first, explicit BE", privateFirst(Enc::ExplicitBE), 3},
      {"private first, implicit", privateFirst(Enc::ImplicitLE), 1},
      {"private only, explicit LE", elem(kLE, 0x00090010, "LO", text("ACME")), 2},
      {"private first, tags out of order",
       cat({elem(kLE, 0x00091001, "LO", text("X")), elem(kLE, 0x00090010, "LO", text("Y"))}), 0},
      {"private first, no VR and a length past the end",
       Bytes{9, 0, 0x10, 0, 'x', 'y', 2, 0, 'A', 'B'}, 0},
      // A second or third element the dictionary does not know: the first element's byte order
      // judged by the shape of the three.
      {"private second, explicit LE", privateSecond(kLE), 2},
      {"private second, explicit BE", privateSecond(Enc::ExplicitBE), 3},
      {"private second, implicit", privateSecond(Enc::ImplicitLE), 1},
      {"private second, out of order",
       cat({elem(kLE, 0x00100010, "PN", text("DOE^J")), elem(kLE, 0x00090010, "LO", text("A")),
            elem(kLE, 0x00100020, "LO", text("B"))}),
       0},
      {"too short", Bytes{8, 0, 5}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GuessTransferSyntax(c.bytes), c.code);
  }
}

// Each case must return -1, leave no data set and give this exact message. Where the reader
// recognises a UID it cannot read, the message names the syntax. A body holding only a group
// length is rejected the same way as a file with meta alone.
TEST(ParseDicomFile, RejectsUnknownSyntaxAndEmptyDataSet) {
  struct Case {
    const char* name;
    Bytes file;
    const char* message;
  } cases[] = {
      {"JPEG 2000", part10("1.2.840.10008.1.2.4.90", kBody),
       "Exception: unknown transfer syntax. The transfer syntax JPEG 2000 lossless "
       "(1.2.840.10008.1.2.4.90) is not supported: such files are not read."},
      {"JPEG-LS", part10("1.2.840.10008.1.2.4.80", kBody),
       "Exception: unknown transfer syntax. The transfer syntax JPEG-LS lossless "
       "(1.2.840.10008.1.2.4.80) is not supported: such files are not read."},
      {"deflate", part10("1.2.840.10008.1.2.1.99", kBody),
       "Exception: unknown transfer syntax. The transfer syntax deflated explicit VR little endian "
       "(1.2.840.10008.1.2.1.99) is not supported: such files are not read."},
      {"another UID", part10("1.2.3.4", kBody),
       "Exception: unknown transfer syntax. The transfer syntax \"1.2.3.4\" is not one this "
       "reader knows."},
      {"no rule matches", cat({elem(kLE, 0x00090010, "LO", text("X")), kBody}),
       "Exception: unknown transfer syntax. The file has no file meta information, and its first "
       "elements do not tell whether it is implicit or explicit VR, little or big endian."},
      {"meta only", part10("1.2.840.10008.1.2.1", {}), "Exception: empty data set."},
      {"group lengths only", part10("1.2.840.10008.1.2.1", elem(kLE, 0x00080000, "UL", u32(0))),
       "Exception: empty data set."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DcmCoreState state;
    std::string message;
    EXPECT_EQ(ParseDicomFile(c.file, state, {}, &message), -1);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(state.DataSet, nullptr);
  }
}

// Group lengths at the top and inside an item are removed from the list, and so is the (FFFC,FFFC)
// padding element at the end. HasGroupLengths records that the file had them. The undefined-length
// sequence keeps its delimiters, and CurIndex ends at 0.
TEST(ParseDicomFile, RemovesGroupLengthsAndPaddingAtEveryLevel) {
  const Bytes body =
      cat({elem(kLE, 0x00080000, "UL", u32(0)), elem(kLE, 0x00080060, "CS", text("CT")),
           undefinedSeq(kLE, 0x00081140,
                        undefinedItem(kLE, cat({elem(kLE, 0x00080000, "UL", u32(0)),
                                                elem(kLE, 0x00081150, "UI", text("1.2"))}))),
           elem(kLE, 0x00100000, "UL", u32(0)), elem(kLE, 0x00100010, "PN", text("A")),
           elem(kLE, 0xFFFCFFFC, "OB", Bytes(4, 0))});
  DcmCoreState state;
  ASSERT_EQ(ParseDicomFile(part10("1.2.840.10008.1.2.1", body), state), 0);
  EXPECT_TRUE(state.HasGroupLengths);
  std::vector<uint32_t> tags;
  for (const TDcmElem& e : state.DataSet->ElemList) tags.push_back(e.Tag);
  EXPECT_EQ(tags,
            (std::vector<uint32_t>{0x00080060, 0x00081140, kItemTag, 0x00081150,
                                   kItemDelimitationTag, kSequenceDelimitationTag, 0x00100010}));
  EXPECT_EQ(state.DataSet->CurIndex, 0);
  EXPECT_EQ(state.TransferSyntax, 2);

  // A file with no group lengths leaves the flag false.
  DcmCoreState plain;
  ASSERT_EQ(ParseDicomFile(part10("1.2.840.10008.1.2.1", kBody), plain), 0);
  EXPECT_FALSE(plain.HasGroupLengths);
  EXPECT_TRUE(plain.HasFileMeta);
}

}  // namespace
}  // namespace velmora::dicom
