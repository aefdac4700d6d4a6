// Data set bodies: the flat list with levels, synthesized delimiters and encapsulated fragments,
// in the three byte encodings.
#include <gtest/gtest.h>

#include "dcm_bytes.h"
#include "dicom/core/dcm_tags.h"
#include "dicom/core/transfer_syntax.h"
#include "dicom/io/dcm_reader.h"

namespace velmora::dicom {
namespace {

using namespace testing;

// The expected view of one list record: tag, VR, value length (-1 for undefined) and nesting
// level.
struct Rec {
  uint32_t tag;
  std::string vr;
  int32_t vl;
  int32_t level;
};

// The size is asserted first so every index below is valid. The trace names the index of a record
// that does not match.
void expectRecords(const TDcmDataSet& ds, const std::vector<Rec>& want) {
  ASSERT_EQ(ds.ElemList.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    const TDcmElem& got = ds.ElemList[i];
    EXPECT_EQ(got.Tag, want[i].tag);
    EXPECT_EQ(got.VR, want[i].vr);
    EXPECT_EQ(got.VL, want[i].vl);
    EXPECT_EQ(got.ElemLevel, want[i].level);
  }
}

// Gives the transfer syntax UID written into the file meta, so the body is read in the encoding
// the test parameter names. The final return is reached by no enumerator.
const char* uidFor(Enc enc) {
  switch (enc) {
    case Enc::ImplicitLE:
      return "1.2.840.10008.1.2";
    case Enc::ExplicitLE:
      return "1.2.840.10008.1.2.1";
    case Enc::ExplicitBE:
      return "1.2.840.10008.1.2.2";
  }
  return "";
}

// The element VR as the reader stores it: implicit data gets the dictionary's.
Bytes refItem(Enc enc, bool defined) {
  // The two UI values have 25 and 7 characters; the expected records give them lengths of 26 and
  // 8.
  const Bytes content = cat({elem(enc, 0x00081150, "UI", text("1.2.840.10008.5.1.4.1.1.2")),
                             elem(enc, 0x00081155, "UI", text("1.2.3.4"))});
  return defined ? definedItem(enc, content) : undefinedItem(enc, content);
}

// Each TEST_P runs once per encoding listed at the INSTANTIATE below.
class BodyTest : public ::testing::TestWithParam<Enc> {
 protected:
  // Wraps the body in a Part 10 file. If the parse fails, an empty data set is supplied so the
  // later dereference does not crash and the failed EXPECT is what gets reported.
  DcmCoreState parse(const Bytes& body) {
    DcmCoreState state;
    std::string message;
    EXPECT_EQ(ParseDicomFile(part10(uidFor(GetParam()), body), state, {}, &message), 0) << message;
    if (!state.DataSet) state.DataSet = std::make_unique<TDcmDataSet>();
    return state;
  }
  Enc enc() const { return GetParam(); }
};

// Undefined-length items end with their own delimiter record at the content's level, 2. The
// sequence delimiter sits at level 1, and the SQ and item records carry -1.
TEST_P(BodyTest, SequenceOfUndefinedLengths) {
  const Bytes body =
      undefinedSeq(enc(), 0x00081140, cat({refItem(enc(), false), refItem(enc(), false)}));
  expectRecords(*parse(body).DataSet, {
                                          {0x00081140, "SQ", -1, 0},
                                          {kItemTag, "", -1, 1},
                                          {0x00081150, "UI", 26, 2},
                                          {0x00081155, "UI", 8, 2},
                                          {kItemDelimitationTag, "", 0, 2},
                                          {kItemTag, "", -1, 1},
                                          {0x00081150, "UI", 26, 2},
                                          {0x00081155, "UI", 8, 2},
                                          {kItemDelimitationTag, "", 0, 2},
                                          {kSequenceDelimitationTag, "", 0, 1},
                                      });
}

// Defined lengths come out in the same shape as undefined ones: the SQ and items are recorded with
// -1, and delimiters are made where each length runs out. The PN after shows that reading goes
// back to level 0 once the sequence's length is used up.
TEST_P(BodyTest, SequenceOfDefinedLengthsGetsSynthesizedDelimiters) {
  const Bytes body =
      cat({definedSeq(enc(), 0x00081140, cat({refItem(enc(), true), refItem(enc(), true)})),
           elem(enc(), 0x00100010, "PN", text("Doe"))});
  expectRecords(*parse(body).DataSet, {
                                          {0x00081140, "SQ", -1, 0},
                                          {kItemTag, "", -1, 1},
                                          {0x00081150, "UI", 26, 2},
                                          {0x00081155, "UI", 8, 2},
                                          {kItemDelimitationTag, "", 0, 2},
                                          {kItemTag, "", -1, 1},
                                          {0x00081150, "UI", 26, 2},
                                          {0x00081155, "UI", 8, 2},
                                          {kItemDelimitationTag, "", 0, 2},
                                          {kSequenceDelimitationTag, "", 0, 1},
                                          {0x00100010, "PN", 4, 0},
                                      });
}

// An empty sequence gives only its sequence delimiter. An empty item still gets an item delimiter
// at level 2.
TEST_P(BodyTest, EmptySequenceAndEmptyItem) {
  const Bytes body =
      cat({definedSeq(enc(), 0x00081140, {}), definedSeq(enc(), 0x00081115, definedItem(enc(), {})),
           elem(enc(), 0x00100010, "PN", text("Doe"))});
  expectRecords(*parse(body).DataSet, {
                                          {0x00081140, "SQ", -1, 0},
                                          {kSequenceDelimitationTag, "", 0, 1},
                                          {0x00081115, "SQ", -1, 0},
                                          {kItemTag, "", -1, 1},
                                          {kItemDelimitationTag, "", 0, 2},
                                          {kSequenceDelimitationTag, "", 0, 1},
                                          {0x00100010, "PN", 4, 0},
                                      });
}

// Each nesting adds two levels: a sequence at level L holds items at L + 1 and their content at L
// + 2.
TEST_P(BodyTest, NestedSequencesTwoLevelsDeep) {
  const Bytes inner = undefinedSeq(enc(), 0x00081199, refItem(enc(), true));
  const Bytes body = definedSeq(enc(), 0x00081140, definedItem(enc(), inner));
  expectRecords(*parse(body).DataSet, {
                                          {0x00081140, "SQ", -1, 0},
                                          {kItemTag, "", -1, 1},
                                          {0x00081199, "SQ", -1, 2},
                                          {kItemTag, "", -1, 3},
                                          {0x00081150, "UI", 26, 4},
                                          {0x00081155, "UI", 8, 4},
                                          {kItemDelimitationTag, "", 0, 4},
                                          {kSequenceDelimitationTag, "", 0, 3},
                                          {kItemDelimitationTag, "", 0, 2},
                                          {kSequenceDelimitationTag, "", 0, 1},
                                      });
}

// Worked example: Rows is 0x0102. The stored bytes stay in file order, {1, 2} big endian and {2,
// 1} little endian, while state.Rows holds the decoded value in every encoding.
TEST_P(BodyTest, ValuesKeepFileByteOrder) {
  const bool be = enc() == Enc::ExplicitBE;
  const Bytes body =
      cat({elem(enc(), 0x00181150, "IS", text("12")), us(enc(), 0x00280010, 0x0102)});
  const DcmCoreState state = parse(body);
  ASSERT_EQ(state.DataSet->ElemList.size(), 2u);
  EXPECT_EQ(state.DataSet->ElemList[1].VF, be ? (Bytes{1, 2}) : (Bytes{2, 1}));
  EXPECT_EQ(state.Rows, 0x0102);
}

// Private elements and a signature sequence after the pixel data stay in the data set; the
// trailing padding goes as everywhere.
TEST_P(BodyTest, ElementsAfterPixelDataAreKept) {
  // The signature sequence follows the private elements, and a padding element at 0xFFFCFFFC
  // closes the body. The expected list has no record for the padding.
  const Bytes signature = undefinedSeq(
      enc(), 0xFFFAFFFA, undefinedItem(enc(), elem(enc(), 0x04000100, "UI", uid("1.2.3"))));
  const Bytes body = cat({us(enc(), 0x00280010, 1), us(enc(), 0x00280011, 2),
                          us(enc(), 0x00280100, 8), elem(enc(), kPixelDataTag, "OB", Bytes{1, 2}),
                          elem(enc(), 0x7FE10010, "LO", text("ACME")),
                          elem(enc(), 0x7FE11001, "OB", Bytes{5, 6, 7, 8}), signature,
                          elem(enc(), 0xFFFCFFFC, "OB", Bytes(4, 0))});
  const DcmCoreState state = parse(body);
  // Implicit data take their VRs from the dictionary, so the pixel data reads as OW and the
  // private elements as UN. The explicit encodings keep the VRs written in the file.
  expectRecords(*state.DataSet, {
                                    {0x00280010, "US", 2, 0},
                                    {0x00280011, "US", 2, 0},
                                    {0x00280100, "US", 2, 0},
                                    {kPixelDataTag, enc() == Enc::ImplicitLE ? "OW" : "OB", 2, 0},
                                    {0x7FE10010, enc() == Enc::ImplicitLE ? "UN" : "LO", 4, 0},
                                    {0x7FE11001, enc() == Enc::ImplicitLE ? "UN" : "OB", 4, 0},
                                    {0xFFFAFFFA, "SQ", -1, 0},
                                    {kItemTag, "", -1, 1},
                                    {0x04000100, "UI", 6, 2},
                                    {kItemDelimitationTag, "", 0, 2},
                                    {kSequenceDelimitationTag, "", 0, 1},
                                });
  const auto& list = state.DataSet->ElemList;
  EXPECT_TRUE(list[3].VF.empty());  // native frames live in the frame list
  // The private OB value after the pixel data keeps its bytes in the list.
  EXPECT_EQ(list[5].VF, (Bytes{5, 6, 7, 8}));
  ASSERT_EQ(state.FrameList.size(), 1u);
  // The top-level pixel bytes become the single frame.
  EXPECT_EQ(state.FrameList[0], (Bytes{1, 2}));
}

// Bytes after the pixel data that are not whole elements end the data set there, as they did.
TEST_P(BodyTest, UnreadableBytesAfterPixelDataAreLeftBehind) {
  const Bytes head = cat({us(enc(), 0x00280010, 1), us(enc(), 0x00280011, 2),
                          us(enc(), 0x00280100, 8), elem(enc(), kPixelDataTag, "OB", Bytes{1, 2}),
                          elem(enc(), 0x7FE10010, "LO", text("ACME"))});
  // Junk tried here: one byte, three bytes, a header announcing 1000 bytes that are absent, and a
  // sequence and item of undefined length that are never closed. Each parse still succeeds, ending
  // after the private LO with the frame kept.
  for (const Bytes& junk : {Bytes{0}, Bytes{0, 0, 0}, header(enc(), 0x7FE11001, "OB", 1000),
                            cat({header(enc(), 0xFFFAFFFA, "SQ", kUndef), item(enc(), kUndef)})}) {
    const DcmCoreState state = parse(cat({head, junk}));
    const auto& list = state.DataSet->ElemList;
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list.back().Tag, 0x7FE10010u);
    EXPECT_EQ(state.FrameList.size(), 1u);
  }
}

// Pixel data inside an item stays a level-2 record holding its bytes and adds no frame. The seven
// records are the SQ, item, rows, pixel data, item delimiter, sequence delimiter and the PN after
// them.
TEST_P(BodyTest, IconPixelDataInsideAnItemIsAnOrdinaryElement) {
  const Bytes icon = definedItem(
      enc(), cat({us(enc(), 0x00280010, 1), elem(enc(), kPixelDataTag, "OB", Bytes{9, 9})}));
  const Bytes body =
      cat({undefinedSeq(enc(), 0x00880200, icon), elem(enc(), 0x00100010, "PN", text("After"))});
  const DcmCoreState state = parse(body);
  const auto& list = state.DataSet->ElemList;
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[3].Tag, kPixelDataTag);
  EXPECT_EQ(list[3].ElemLevel, 2);
  EXPECT_EQ(list[3].VF, (Bytes{9, 9}));
  EXPECT_EQ(list[6].Tag, 0x00100010u);
  EXPECT_TRUE(state.FrameList.empty());
}

// The name generator turns the three instances into readable test-name suffixes.
INSTANTIATE_TEST_SUITE_P(DcmReader, BodyTest,
                         ::testing::Values(Enc::ImplicitLE, Enc::ExplicitLE, Enc::ExplicitBE),
                         [](const ::testing::TestParamInfo<Enc>& info) {
                           return std::string(info.param == Enc::ImplicitLE   ? "ImplicitLE"
                                              : info.param == Enc::ExplicitLE ? "ExplicitLE"
                                                                              : "ExplicitBE");
                         });

// In implicit data, a tag the dictionary does not know reads as UN. When its value begins with an
// item, it is read as a sequence, whether its length is undefined or defined. A value of plain
// bytes stays UN with its 8 bytes.
TEST(ImplicitBody, UnknownTagIsASequenceWhenItsValueStartsWithAnItem) {
  constexpr auto enc = Enc::ImplicitLE;
  const Bytes privateSeq =
      cat({header(enc, 0x00291010, "UN", kUndef),
           undefinedItem(enc, elem(enc, 0x00291011, "UN", Bytes{1, 2})), seqDelim(enc)});
  const Bytes privateItem = definedItem(enc, elem(enc, 0x00100010, "PN", text("AB")));
  const Bytes privateDefinedSeq =
      cat({header(enc, 0x00291020, "UN", uint32_t(privateItem.size())), privateItem});
  const Bytes privateValue = elem(enc, 0x00291030, "UN", Bytes{1, 2, 3, 4, 5, 6, 7, 8});
  // A short private value followed by an item tag: the look-ahead may not reach past the value.
  const Bytes shortBeforeItem = definedSeq(
      enc, 0x00081140,
      cat({definedItem(enc, elem(enc, 0x00291040, "UN", Bytes{})), definedItem(enc, {})}));
  DcmCoreState state;
  std::string message;
  // The four parts are read one after another, so each later part also checks that the one before
  // it ended at the right place.
  ASSERT_EQ(ParseDicomFile(part10("1.2.840.10008.1.2", cat({privateSeq, privateDefinedSeq,
                                                            privateValue, shortBeforeItem})),
                           state, {}, &message),
            0)
      << message;
  expectRecords(*state.DataSet, {
                                    {0x00291010, "SQ", -1, 0},
                                    {kItemTag, "", -1, 1},
                                    {0x00291011, "UN", 2, 2},
                                    {kItemDelimitationTag, "", 0, 2},
                                    {kSequenceDelimitationTag, "", 0, 1},
                                    {0x00291020, "SQ", -1, 0},
                                    {kItemTag, "", -1, 1},
                                    {0x00100010, "PN", 2, 2},
                                    {kItemDelimitationTag, "", 0, 2},
                                    {kSequenceDelimitationTag, "", 0, 1},
                                    {0x00291030, "UN", 8, 0},
                                    {0x00081140, "SQ", -1, 0},
                                    {kItemTag, "", -1, 1},
                                    {0x00291040, "UN", 0, 2},
                                    {kItemDelimitationTag, "", 0, 2},
                                    {kItemTag, "", -1, 1},
                                    {kItemDelimitationTag, "", 0, 2},
                                    {kSequenceDelimitationTag, "", 0, 1},
                                });
  // Index 10 is the plain private value.
  EXPECT_EQ(state.DataSet->ElemList[10].VF, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

// An unknown tag whose value of defined length starts like an item but is not a whole sequence
// keeps its bytes (as DCMTK and pydicom keep them), a nested one too, and what follows is read.
TEST(ImplicitBody, UnknownTagThatOnlyStartsLikeAnItemKeepsItsBytes) {
  constexpr auto enc = Enc::ImplicitLE;
  const struct {
    const char* name;
    Bytes value;
  } cases[] = {
      {"item longer than the value", cat({item(enc, 20), Bytes(8, 0x41)})},
      {"item then other bytes", cat({definedItem(enc, {}), Bytes{1, 2, 3, 4}})},
      {"item holding no element", cat({item(enc, 4), Bytes{9, 9, 9, 9}})},
      {"delimiter then bytes", cat({seqDelim(enc), Bytes{5, 6}})},
  };
  // Each value is tried at top level and nested in an item whose length fits it exactly. The outer
  // element, whose content is one whole item, becomes a sequence, while the inner value keeps its
  // bytes. The PN after must still be read.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same value nested in a sequence that is whole but for it.
    const Bytes nested =
        cat({item(enc, uint32_t(8 + c.value.size())), elem(enc, 0x00291031, "UN", c.value)});
    const Bytes body =
        cat({elem(enc, 0x00291030, "UN", c.value), elem(enc, 0x00291040, "UN", nested),
             elem(enc, 0x00100010, "PN", text("AB"))});
    DcmCoreState state;
    std::string message;
    ASSERT_EQ(ParseDicomFile(part10("1.2.840.10008.1.2", body), state, {}, &message), 0) << message;
    expectRecords(*state.DataSet, {
                                      {0x00291030, "UN", int32_t(c.value.size()), 0},
                                      {0x00291040, "SQ", -1, 0},
                                      {kItemTag, "", -1, 1},
                                      {0x00291031, "UN", int32_t(c.value.size()), 2},
                                      {kItemDelimitationTag, "", 0, 2},
                                      {kSequenceDelimitationTag, "", 0, 1},
                                      {0x00100010, "PN", 2, 0},
                                  });
    EXPECT_EQ(state.DataSet->ElemList[0].VF, c.value);
    EXPECT_EQ(state.DataSet->ElemList[3].VF, c.value);
  }
}

TEST(ExplicitBody, UnknownElementOfUndefinedLengthIsAnImplicitSequence) {
  // Whatever the file's byte order, the content of a UN of undefined length is implicit VR little
  // endian; after its sequence delimiter the file's own encoding goes on.
  constexpr auto im = Enc::ImplicitLE;
  // The content is built in implicit little endian whatever the file's own encoding.
  const Bytes content =
      cat({undefinedItem(
               im, cat({elem(im, 0x00081150, "UI", text("1.2.3")),
                        undefinedSeq(im, 0x00081199,
                                     definedItem(im, elem(im, 0x00081155, "UI", text("4.5"))))})),
           seqDelim(im)});
  for (const Enc enc : {Enc::ExplicitLE, Enc::ExplicitBE}) {
    SCOPED_TRACE(enc == Enc::ExplicitLE ? "little endian" : "big endian");
    const Bytes body = cat({header(enc, 0x44531001, "UN", kUndef), content,
                            elem(enc, 0x44531010, "LO", text("AFTER"))});
    DcmCoreState state;
    std::string message;
    ASSERT_EQ(ParseDicomFile(part10(uidFor(enc), body), state, {}, &message), 0) << message;
    // The UN becomes an SQ whose inner elements get their dictionary VRs, and the LO after the
    // delimiter is read in the file's explicit encoding.
    expectRecords(*state.DataSet, {
                                      {0x44531001, "SQ", -1, 0},
                                      {kItemTag, "", -1, 1},
                                      {0x00081150, "UI", 6, 2},
                                      {0x00081199, "SQ", -1, 2},
                                      {kItemTag, "", -1, 3},
                                      {0x00081155, "UI", 4, 4},
                                      {kItemDelimitationTag, "", 0, 4},
                                      {kSequenceDelimitationTag, "", 0, 3},
                                      {kItemDelimitationTag, "", 0, 2},
                                      {kSequenceDelimitationTag, "", 0, 1},
                                      {0x44531010, "LO", 6, 0},
                                  });
  }
}

TEST(ImplicitBody, NewerSequenceFromTheCurrentDictionary) {
  constexpr auto enc = Enc::ImplicitLE;
  // Content Sequence (0040,A730) is newer than the first edition of the dictionary.
  const Bytes body =
      undefinedSeq(enc, 0x0040A730, undefinedItem(enc, elem(enc, 0x0040A040, "CS", text("TEXT"))));
  // Parsed without a message pointer; only the result code is checked.
  DcmCoreState state;
  ASSERT_EQ(ParseDicomFile(part10("1.2.840.10008.1.2", body), state), 0);
  expectRecords(*state.DataSet, {{0x0040A730, "SQ", -1, 0},
                                 {kItemTag, "", -1, 1},
                                 {0x0040A040, "CS", 4, 2},
                                 {kItemDelimitationTag, "", 0, 2},
                                 {kSequenceDelimitationTag, "", 0, 1}});
}

// The empty first item and each fragment become item records at level 1 holding their bytes, with
// no item delimiters. A sequence delimiter closes them, and the padding element after is not kept.
TEST(EncapsulatedBody, FragmentsStayInTheDataSet) {
  constexpr auto enc = Enc::ExplicitLE;
  const Bytes body =
      cat({us(enc, 0x00280010, 2), header(enc, kPixelDataTag, "OB", kUndef), item(enc, 0),
           definedItem(enc, Bytes{0xFF, 0xD8, 1, 2}), definedItem(enc, Bytes{0xFF, 0xD8, 3, 4}),
           definedItem(enc, Bytes{0xFF, 0xD8, 5, 6}), seqDelim(enc),
           elem(enc, 0xFFFCFFFC, "OB", Bytes(2, 0))});
  DcmCoreState state;
  std::string message;
  ASSERT_EQ(ParseDicomFile(part10("1.2.840.10008.1.2.4.50", body), state, {}, &message), 0)
      << message;
  EXPECT_EQ(state.TransferSyntax, kJpegBaseline);
  expectRecords(*state.DataSet, {{0x00280010, "US", 2, 0},
                                 {kPixelDataTag, "OB", -1, 0},
                                 {kItemTag, "", 0, 1},
                                 {kItemTag, "", 4, 1},
                                 {kItemTag, "", 4, 1},
                                 {kItemTag, "", 4, 1},
                                 {kSequenceDelimitationTag, "", 0, 1}});
  // Index 5 is the third fragment.
  EXPECT_EQ(state.DataSet->ElemList[5].VF, (Bytes{0xFF, 0xD8, 5, 6}));
  // No frames are made from encapsulated data at parse time.
  EXPECT_TRUE(state.FrameList.empty());  // the codecs decode them later
}

// Encapsulated pixel data given a length: its fragments end there, the list keeps the undefined
// length and a delimiter, and what follows is read as the rest of the data set.
TEST(EncapsulatedBody, DefinedLengthBoundsTheFragments) {
  constexpr auto enc = Enc::ExplicitLE;
  const Bytes fragment = definedItem(enc, Bytes{0xFF, 0xD8, 1, 2});
  const Bytes after = elem(enc, 0x7FE10010, "OB", Bytes(2, 7));
  // Lengths in the rows: 20 is the empty item's 8 bytes plus the fragment's 8-byte header and 4
  // bytes. 28 adds the 8-byte delimiter. At 8 only the empty item fits, and the records keep
  // nothing past the length. At 12 the fragment, starting at 8, runs to 20 and is refused.
  struct Case {
    const char* name;
    Bytes body;
    std::vector<Rec> records;  // empty: refused
  } cases[] = {
      {"the length closes the fragments",
       cat({header(enc, kPixelDataTag, "OB", 20), item(enc, 0), fragment, after}),
       {{kPixelDataTag, "OB", -1, 0},
        {kItemTag, "", 0, 1},
        {kItemTag, "", 4, 1},
        {kSequenceDelimitationTag, "", 0, 1},
        {0x7FE10010, "OB", 2, 0}}},
      {"a delimiter inside the length",
       cat({header(enc, kPixelDataTag, "OB", 28), item(enc, 0), fragment, seqDelim(enc), after}),
       {{kPixelDataTag, "OB", -1, 0},
        {kItemTag, "", 0, 1},
        {kItemTag, "", 4, 1},
        {kSequenceDelimitationTag, "", 0, 1},
        {0x7FE10010, "OB", 2, 0}}},
      {"an item cut by the length, stray items after it",
       cat({header(enc, kPixelDataTag, "OB", 8), item(enc, 0), fragment, seqDelim(enc)}),
       {{kPixelDataTag, "OB", -1, 0}, {kItemTag, "", 0, 1}, {kSequenceDelimitationTag, "", 0, 1}}},
      {"a fragment running past the length",
       cat({header(enc, kPixelDataTag, "OB", 12), item(enc, 0), fragment, seqDelim(enc)}),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DcmCoreState state;
    std::string message;
    const int result = ParseDicomFile(part10("1.2.840.10008.1.2.5", c.body), state, {}, &message);
    if (c.records.empty()) {
      EXPECT_EQ(result, -1);
      // The reason is matched by substring, not in full.
      EXPECT_NE(message.find("runs past the end of the pixel data"), std::string::npos) << message;
      continue;
    }
    ASSERT_EQ(result, 0) << message;
    expectRecords(*state.DataSet, c.records);
  }
}

// Without pixel data the reader reads to the end of the bytes.
TEST(Body, DataSetWithoutPixelDataIsReadToTheEnd) {
  constexpr auto enc = Enc::ExplicitLE;
  const Bytes body = cat(
      {elem(enc, 0x00080060, "CS", text("SR")), elem(enc, 0x0040A160, "UT", text("long text"))});
  DcmCoreState state;
  ASSERT_EQ(ParseDicomFile(part10("1.2.840.10008.1.2.1", body), state), 0);
  expectRecords(*state.DataSet, {{0x00080060, "CS", 2, 0}, {0x0040A160, "UT", 10, 0}});
}

// Worked example: the offset is in and out. Starting at 6 skips the six 0xEE bytes, and the offset
// ends at bytes.size().
TEST(Body, BodyReadersStartAtAGivenOffset) {
  constexpr auto enc = Enc::ExplicitLE;
  const Bytes bytes = cat({Bytes(6, 0xEE), elem(enc, 0x00080060, "CS", text("CT"))});
  DcmCoreState state;
  size_t offset = 6;
  ASSERT_EQ(ReadExplicitLEDataSet(bytes, offset, state), 0);
  EXPECT_EQ(offset, bytes.size());
  ASSERT_EQ(state.DataSet->ElemList.size(), 1u);
  offset = 7;
  // Offset 7 starts one byte into the element, and the read must fail with -1.
  EXPECT_EQ(ReadImplicitLEDataSet(bytes, offset, state), -1);
}

}  // namespace
}  // namespace velmora::dicom
