// Building and editing: CreateDcmDataSet, RemoveNowElem and InsertElem with its placement
// scans and sequence mode.
#include <gtest/gtest.h>

#include "access_fixture.h"

namespace velmora::dicom {
namespace {

using testing::buildList;
using testing::bytesOf;

// Eleven entries, each read as tag, VR, VL, level and value. Level-0 elements are in rising tag
// order. A sequence at 4 has undefined length (-1) and holds one item at level 1; its two elements
// and its item delimiter are at level 2, and a sequence delimiter at level 1 closes it. The pixel
// data at 10 has VL 8 but no stored bytes.
std::unique_ptr<TDcmDataSet> parsedList() {
  return buildList({
      {0x00080005, "CS", 10, 0, bytesOf("ISO_IR 100")},  // 0
      {0x00080016, "UI", 4, 0, bytesOf("1.23")},         // 1
      {0x00080060, "CS", 2, 0, bytesOf("CT")},           // 2
      {0x0020000D, "UI", 4, 0, bytesOf("4.56")},         // 3
      {0x00400275, "SQ", -1, 0, {}},                     // 4
      {kItemTag, "", -1, 1, {}},                         // 5
      {0x00400007, "LO", 4, 2, bytesOf("ABCD")},         // 6
      {0x00400009, "SH", 2, 2, bytesOf("S1")},           // 7
      {kItemDelimitationTag, "", 0, 2, {}},              // 8
      {kSequenceDelimitationTag, "", 0, 1, {}},          // 9
      {0x7FE00010, "OW", 8, 0, {}},                      // 10
  });
}

// A tag with its nesting level, so the defaulted == can compare the structure of a whole list in
// one EXPECT_EQ.
struct Shape {
  uint32_t tag;
  int32_t level;
  bool operator==(const Shape&) const = default;
};

// Prints a failure as hex tag @ decimal level, e.g. {0x00080005, 0} as 80005@0; std::dec is
// restored so the level is not printed in hex.
std::ostream& operator<<(std::ostream& os, const Shape& s) {
  return os << std::hex << s.tag << std::dec << "@" << s.level;
}

// Collects tag and level of every element in list order; VR, VL and values are left out, so tests
// check those on their own.
std::vector<Shape> shapeOf(const TDcmDataSet& ds) {
  std::vector<Shape> out;
  for (int32_t i = 0; i < (ds).Count(); ++i)
    out.push_back({(ds).ElemList[static_cast<size_t>(i)].Tag,
                   (ds).ElemList[static_cast<size_t>(i)].ElemLevel});
  return out;
}

// Each test gets a fresh core holding parsedList() under transfer syntax 2 with its UID, and every
// message the access shows is recorded so tests can assert on it.
class Editing : public ::testing::Test {
 protected:
  Editing() {
    access.setMessageHandler(messages.handler());
    access.core().DataSet = parsedList();
    access.core().TransferSyntax = 2;
    access.core().TransferSyntaxUID = "1.2.840.10008.1.2.1";
  }
  TDcmDataSet& ds() { return *access.core().DataSet; }
  const TDcmElem& at(int32_t i) { return (ds()).ElemList[static_cast<size_t>(i)]; }
  // Passes the value's own size as VL, so VL and bytes always agree here; the signed cast turns
  // tags at or above 0x80000000, such as the item tags, into negative numbers.
  bool insert(uint32_t tag, std::u16string vr, std::vector<uint8_t> value) {
    return access.InsertElem(static_cast<int32_t>(tag), vr, static_cast<int32_t>(value.size()),
                             value);
  }
  DcmCoreState core;
  // Declared after core, so core is already constructed when access is built from it.
  DataSetAccess access{core};
  testing::RecordingSink messages;
};

// The cursor starts at start and tag with vr is inserted with a six-byte value; then the result,
// the new element's index, the cursor and the count are compared.
struct PlaceCase {
  const char* name;
  int32_t start;
  uint32_t tag;
  const char16_t* vr;
  bool res;
  int32_t insertedAt;  // -1: nothing inserted
  int32_t cursor;      // after the call
  int32_t count;       // elements after the call
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class Placement : public Editing, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(Placement, ByTagAroundTheCursor) {
  const PlaceCase& c = GetParam();
  ds().SetCurIndex(c.start);
  std::vector<uint8_t> value = bytesOf("VALUE1");
  EXPECT_EQ(insert(c.tag, c.vr, value), c.res);
  EXPECT_EQ((ds().Count()), c.count);
  EXPECT_EQ(ds().CurIndex, c.cursor);
  // CurElem() must still match CurIndex after the list grew or an element was replaced in place.
  EXPECT_EQ(ds().CurElem(), &ds().ElemList[static_cast<size_t>(c.cursor)]);
  if (c.insertedAt >= 0) {
    EXPECT_EQ(at(c.insertedAt).Tag, c.tag);
    // The new element takes the level of the element the cursor ends on, the one just after it: in
    // ForwardInsideItem both 7 and 8 are at level 2, in BackwardAfterSequenceContents both 10 and
    // 11 are at level 0.
    EXPECT_EQ(at(c.insertedAt).ElemLevel, at(c.cursor).ElemLevel);
  }
  EXPECT_EQ(access.OpenSeqCount(), 0);
  // Every refusal in the table is silent, including the backward SQ duplicate, unlike the forward
  // SQ duplicate tested below.
  EXPECT_TRUE(messages.texts().empty());
}

// A greater tag scans forward: from 0, (0010,0010) lands before (0020,000D) at 3, pushing it to 4,
// where the cursor ends. A smaller tag scans backward and goes after the first smaller tag,
// stepping over deeper elements: from 10, (0040,0300) passes the sequence contents, meets the SQ
// at 4 and lands at 10. Item boundaries stop both scans, an equal tag replaces in place, and a
// greater tag with nothing greater after it inserts nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    ::testing::Values(
        PlaceCase{"ForwardBeforeGreaterTag", 0, 0x00100010, u"PN", true, 3, 4, 12},
        PlaceCase{"ForwardPastTheEndInsertsNothing", 10, 0x7FE10010, u"OB", false, -1, 10, 11},
        PlaceCase{"BackwardAfterSmallerTag", 3, 0x00080020, u"DA", true, 2, 3, 12},
        PlaceCase{"BackwardToElementZero", 3, 0x00080001, u"CS", true, 0, 1, 12},
        PlaceCase{"CursorOnZeroSmallerTag", 0, 0x00080001, u"CS", true, 0, 1, 12},
        PlaceCase{"BackwardAfterSequenceContents", 10, 0x00400300, u"LO", true, 10, 11, 12},
        PlaceCase{"BackwardFirstInItem", 7, 0x00400001, u"LO", true, 6, 7, 12},
        PlaceCase{"ForwardInsideItem", 6, 0x00400008, u"LO", true, 7, 8, 12},
        PlaceCase{"ForwardLastInItem", 6, 0x00400010, u"LO", true, 8, 9, 12},
        PlaceCase{"ForwardReplacesSameTag", 0, 0x00080060, u"CS", true, 2, 2, 11},
        PlaceCase{"BackwardReplacesSameTag", 3, 0x00080016, u"UI", true, 1, 1, 11},
        PlaceCase{"ItemAtTopLevelRefused", 2, kItemTag, u"", false, -1, 2, 11},
        PlaceCase{"DelimiterWithoutOpenSequenceRefused", 6, kItemDelimitationTag, u"", false, -1, 6,
                  11},
        PlaceCase{"GroupLengthRefused", 0, 0x00080000, u"UL", false, -1, 0, 11},
        PlaceCase{"LowerCaseVRRefused", 0, 0x00100010, u"pn", false, -1, 0, 11},
        PlaceCase{"OneLetterVRRefused", 0, 0x00100010, u"P", false, -1, 0, 11},
        PlaceCase{"ElementOnItemRefused", 5, 0x00400001, u"LO", false, -1, 5, 11},
        PlaceCase{"ElementOnSeqDelimiterRefused", 9, 0x00400001, u"LO", false, -1, 9, 11},
        PlaceCase{"BackwardSQSameTagRefusedQuietly", 10, 0x00400275, u"SQ", false, -1, 10, 11}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

// A second insert of the same tag replaces the value again; the odd three-byte value is padded to
// four bytes and VL follows the padded length.
TEST_F(Editing, ReplacedValueIsTheNewOne) {
  EXPECT_TRUE(insert(0x00080060, u"CS", bytesOf("MR")));
  EXPECT_EQ(at(2).VF, bytesOf("MR"));
  EXPECT_TRUE(insert(0x00080060, u"CS", bytesOf("OT1")));
  EXPECT_EQ(at(2).VF, bytesOf("OT1 "));
  EXPECT_EQ(at(2).VL, 4);
}

// Odd lengths gain one byte, a blank for PN and UI and a zero for OB, while an empty value stays
// empty with VL 0.
TEST_F(Editing, ValuesArePaddedToEvenLength) {
  struct Case {
    uint32_t tag;
    const char16_t* vr;
    std::vector<uint8_t> value;
    std::vector<uint8_t> stored;
  } cases[] = {
      {0x00100010, u"PN", bytesOf("ABC"), bytesOf("ABC ")},
      {0x00100020, u"UI", bytesOf("1.2.3"), bytesOf("1.2.3 ")},
      {0x00100021, u"OB", {7}, {7, 0}},
      {0x00100022, u"UN", {}, {}},
  };
  for (const Case& c : cases) {
    // Resetting the cursor makes each case scan from the start; elements added by earlier cases
    // stay in the list.
    ds().SetCurIndex(0);
    ASSERT_TRUE(insert(c.tag, c.vr, c.value));
    std::u16string vr;
    int32_t vl, level;
    // FindByTag moves the cursor onto the match, so CurElem() below reads what was stored.
    ASSERT_NE(access.FindByTag(static_cast<int32_t>(c.tag), vr, vl, level, 0), -1);
    EXPECT_EQ(ds().CurElem()->VF, c.stored);
    EXPECT_EQ(vl, static_cast<int32_t>(c.stored.size()));
  }
}

TEST_F(Editing, BigEndianValuesAreSwappedByVR) {
  access.core().TransferSyntax = 3;
  access.core().TransferSyntaxUID = "1.2.840.10008.1.2.2";
  // Under syntax 3 the little-endian US bytes {0x00, 0x02} are stored swapped as {0x02, 0x00}, and
  // reading them back gives 0x0200, the text "512".
  ASSERT_TRUE(insert(0x00280010, u"US", {0x00, 0x02}));
  std::u16string vr;
  int32_t vl, level;
  access.FindByTag(0x00280010, vr, vl, level, 0);
  EXPECT_EQ(ds().CurElem()->VF, (std::vector<uint8_t>{0x02, 0x00}));
  std::u16string text;
  EXPECT_EQ(access.GetNowDataAsString(text), 3);
  EXPECT_EQ(text, u"512");
}

// A negative VL is refused with false, but a VL larger than the given array throws AccessError;
// neither leaves an element behind.
TEST_F(Editing, BadLengthsAreRefusedOrErrors) {
  uint8_t two[2] = {1, 2};
  EXPECT_FALSE(access.InsertElem(0x00100010, u"PN", -2, two));
  EXPECT_THROW(access.InsertElem(0x00100010, u"PN", 3, two), AccessError);
  EXPECT_EQ((ds().Count()), 11);
}

// From cursor 0 the forward scan meets the existing SQ (0040,0275) at 4; instead of replacing it,
// the insert fails, shows exactly this text and opens no sequence.
TEST_F(Editing, ForwardSQSameTagShowsTheMessage) {
  EXPECT_FALSE(insert(0x00400275, u"SQ", {}));
  EXPECT_EQ(messages.texts(), std::vector<std::string>{"The SQ element exists.Insert fail!"});
  EXPECT_EQ((ds().Count()), 11);
  EXPECT_EQ(access.OpenSeqCount(), 0);
}

// The SQ still lands by tag scan, at 3 before (0020,000D), but the inserts after it go in one
// after another before the cursor in call order, each taking its level from the open nesting.
TEST_F(Editing, BuildsASequenceInCallOrder) {
  EXPECT_TRUE(insert(0x00081115, u"SQ", {}));
  EXPECT_EQ(ds().CurIndex, 4);  // on (0020,000D), after the new SQ
  EXPECT_EQ(access.OpenSeqCount(), 1);
  EXPECT_TRUE(insert(kItemTag, u"", {}));
  EXPECT_TRUE(insert(0x00081150, u"UI", bytesOf("1.2.3")));
  EXPECT_TRUE(insert(0x00081155, u"UI", bytesOf("4.5")));
  // A nested sequence with one empty item.
  EXPECT_TRUE(insert(0x00081199, u"SQ", {}));
  EXPECT_TRUE(insert(kItemTag, u"", {}));
  // Each delimiter closes the innermost open level, first for the nested sequence and then for the
  // outer one.
  EXPECT_TRUE(insert(kItemDelimitationTag, u"", {}));
  EXPECT_TRUE(insert(kSequenceDelimitationTag, u"", {}));
  EXPECT_TRUE(insert(kItemDelimitationTag, u"", {}));
  EXPECT_TRUE(insert(kSequenceDelimitationTag, u"", {}));
  EXPECT_EQ(access.OpenSeqCount(), 0);
  EXPECT_EQ(access.core().ParseLevel, 0);
  EXPECT_FALSE(insert(kSequenceDelimitationTag, u"", {})) << "nothing left open";

  // Each SQ or item raises the level by one: the nested item is at 3, its delimiter at 4 with the
  // contents it closes, and each sequence delimiter sits at the level of its items.
  std::vector<Shape> expected = {{0x00080005, 0},
                                 {0x00080016, 0},
                                 {0x00080060, 0},
                                 {0x00081115, 0},
                                 {kItemTag, 1},
                                 {0x00081150, 2},
                                 {0x00081155, 2},
                                 {0x00081199, 2},
                                 {kItemTag, 3},
                                 {kItemDelimitationTag, 4},
                                 {kSequenceDelimitationTag, 3},
                                 {kItemDelimitationTag, 2},
                                 {kSequenceDelimitationTag, 1},
                                 {0x0020000D, 0},
                                 {0x00400275, 0},
                                 {kItemTag, 1},
                                 {0x00400007, 2},
                                 {0x00400009, 2},
                                 {kItemDelimitationTag, 2},
                                 {kSequenceDelimitationTag, 1},
                                 {0x7FE00010, 0}};
  EXPECT_EQ(shapeOf(ds()), expected);
  // (0020,000D) was at 3, moved to 4 by the SQ and to 13 by the nine inserts that followed; the
  // cursor stayed on it throughout.
  EXPECT_EQ(ds().CurIndex, 13);
  // SQ and item get undefined length (-1), delimiters VL 0, and the item no VR.
  EXPECT_EQ(at(3).VL, -1);
  EXPECT_EQ(at(4).VL, -1);
  EXPECT_EQ(at(9).VL, 0);
  EXPECT_EQ(at(4).VR, "");

  // The level walks work on what was built.
  std::u16string vr;
  int32_t tag, vl, level;
  ds().SetCurIndex(3);
  // Mode 1 from the new SQ skips all its contents and lands on (0020,000D), so the built levels
  // agree with the walk.
  EXPECT_EQ(access.NextElem(tag, vr, vl, level, 1), 13);
}

// With the cursor on the existing sequence delimiter at 9, an item goes in before it at level 1
// and reopens that sequence; the cursor is left on the delimiter, now at 10.
TEST_F(Editing, ItemBeforeAnExistingSeqDelimiter) {
  ds().SetCurIndex(9);
  EXPECT_TRUE(insert(kItemTag, u"", {}));
  EXPECT_EQ(at(9).Tag, kItemTag);
  EXPECT_EQ(at(9).ElemLevel, 1);
  EXPECT_EQ(ds().CurIndex, 10);
  EXPECT_EQ(access.OpenSeqCount(), 1);
  // The cursor stays on the sequence delimiter: only items may follow.
  EXPECT_FALSE(insert(0x00400007, u"LO", bytesOf("AB")));
  EXPECT_FALSE(insert(kItemDelimitationTag, u"", {}));
}

// Under syntax 2, pixel data updates the existing element at 10 rather than being placed by scan:
// it keeps the odd length 9 as given, takes the new VR, stores no bytes and moves the cursor
// there.
TEST_F(Editing, PixelDataTakesANewLengthOnlyWhenNative) {
  ds().SetCurIndex(2);
  EXPECT_TRUE(access.InsertElem(0x7FE00010, u"OB", 9, std::vector<uint8_t>(9)));
  EXPECT_EQ(ds().CurIndex, 10);
  EXPECT_EQ(at(10).VR, "OB");
  EXPECT_EQ(at(10).VL, 9);
  EXPECT_TRUE(at(10).VF.empty());

  // Under syntax 4 the same insert is refused: VL keeps 9 and the cursor stays at 2.
  access.core().TransferSyntax = 4;
  ds().SetCurIndex(2);
  EXPECT_FALSE(access.InsertElem(0x7FE00010, u"OW", 8, std::vector<uint8_t>(8)));
  EXPECT_EQ(at(10).VL, 9);
  EXPECT_EQ(ds().CurIndex, 2);
}

// Without a data set the insert fails. On an empty list neither an item nor an SQ is accepted, but
// ordinary elements are, the second landing before the first by tag at level 0.
TEST(InsertElem, EmptyListAndNoDataSet) {
  DcmCoreState core;
  DataSetAccess access{core};
  std::vector<uint8_t> v = bytesOf("AB");
  EXPECT_FALSE(access.InsertElem(0x00100010, u"PN", 2, v));
  access.core().DataSet = std::make_unique<TDcmDataSet>();
  EXPECT_FALSE(access.InsertElem(static_cast<int32_t>(kItemTag), u"", 0, {}));
  EXPECT_FALSE(access.InsertElem(0x00081115, u"SQ", 0, {}));
  EXPECT_TRUE(access.InsertElem(0x00100010, u"PN", 2, v));
  EXPECT_TRUE(access.InsertElem(0x00080020, u"DA", 2, v));
  TDcmDataSet& ds = *access.core().DataSet;
  ASSERT_EQ((ds).Count(), 2);
  EXPECT_EQ((ds).ElemList[static_cast<size_t>(0)].Tag, 0x00080020u);
  EXPECT_EQ((ds).ElemList[static_cast<size_t>(1)].Tag, 0x00100010u);
  EXPECT_EQ((ds).ElemList[static_cast<size_t>(1)].ElemLevel, 0);
}

// Each case rebuilds the list; on success the cursor keeps its index and so lands on the former
// successor.
TEST_F(Editing, RemoveNowElem) {
  struct Case {
    const char* name;
    int32_t at;
    bool succeed;
    int32_t cursor;
  } cases[] = {
      {"ordinary element", 1, true, 1},
      {"element in an item", 6, true, 6},
      {"SQ protected", 4, false, 4},
      {"item protected", 5, false, 5},
      {"item delimiter protected", 8, false, 8},
      {"sequence delimiter protected", 9, false, 9},
      {"pixel data protected", 10, false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    access.core().DataSet = parsedList();
    ds().SetCurIndex(c.at);
    // The successor's tag is taken before removal; for the last index 0 is used, which is only
    // read on success.
    uint32_t next = c.at + 1 < 11 ? at(c.at + 1).Tag : 0;
    EXPECT_EQ(access.RemoveNowElem(), c.succeed);
    EXPECT_EQ((ds().Count()), c.succeed ? 10 : 11);
    EXPECT_EQ(ds().CurIndex, c.cursor);
    if (c.succeed) {
      EXPECT_EQ(ds().CurElem()->Tag, next);
    }
  }

  // Removing any of these nine tags is refused; together with (0028,0008) and pixel data they are
  // the eleven elements CreateDcmDataSet builds.
  const uint32_t protectedTags[] = {0x00280002, 0x00280004, 0x00280006, 0x00280010, 0x00280011,
                                    0x00280100, 0x00280101, 0x00280102, 0x00280103};
  for (uint32_t tag : protectedTags) {
    access.core().DataSet = buildList({{tag, "US", 2, 0, {1, 0}}});
    EXPECT_FALSE(access.RemoveNowElem()) << std::hex << tag;
  }
  // Removing the last element moves the cursor back to the new last; removing the only one leaves
  // -1 and no current element.
  access.core().DataSet =
      buildList({{0x00280008, "IS", 2, 0, bytesOf("1 ")}, {0x00280030, "DS", 2, 0, bytesOf("1 ")}});
  ds().SetCurIndex(1);
  EXPECT_TRUE(access.RemoveNowElem()) << "the last element";
  EXPECT_EQ(ds().CurIndex, 0);
  EXPECT_TRUE(access.RemoveNowElem()) << "(0028,0008) is not protected; the only element";
  EXPECT_EQ(ds().CurIndex, -1);
  EXPECT_EQ(ds().CurElem(), nullptr);
  EXPECT_FALSE(access.RemoveNowElem()) << "empty list";
  access.DestroyDcmDataSet();
  EXPECT_FALSE(access.DataSetExist());
  EXPECT_FALSE(access.RemoveNowElem());
}

// One sample, two frames of 64 rows by 32 columns at 8 bits, with two zeroed frames of matching
// size; tests change attributes before calling CreateDcmDataSet.
class Create : public ::testing::Test {
 protected:
  Create() {
    access.setFrameSource(&frames);
    access.setImageAttributeSource(&image);
    image.attributes.SamplesPerPixel = 1;
    image.attributes.NumberOfFrames = 2;
    image.attributes.Rows = 64;
    image.attributes.Columns = 32;
    image.attributes.BitsAllocated = 8;
    image.attributes.BitsStored = 8;
    image.attributes.HighBit = 7;
    frames.frames.assign(2, std::vector<uint8_t>(64 * 32));
  }
  const TDcmElem& at(int32_t i) {
    return (*access.core().DataSet).ElemList[static_cast<size_t>(i)];
  }
  DcmCoreState core;
  DataSetAccess access{core};
  testing::FakeFrames frames;
  testing::FakeImage image;
};

// An existing list with a sequence left open is replaced by exactly the eleven level-0 elements,
// with the cursor on 0 and no open sequence.
TEST_F(Create, ElevenElementsDescribeTheImage) {
  access.core().DataSet = parsedList();
  access.core().TransferSyntax = 2;
  access.core().TransferSyntaxUID = "1.2.840.10008.1.2.1";
  ASSERT_TRUE(access.InsertElem(0x00081115, u"SQ", 0, {}));  // left open
  ASSERT_EQ(access.OpenSeqCount(), 1);
  image.attributes.Photometric = "MONOCHROME2";
  access.CreateDcmDataSet();
  TDcmDataSet& ds = *access.core().DataSet;
  std::vector<Shape> expected = {{0x00280002, 0}, {0x00280004, 0}, {0x00280006, 0}, {0x00280008, 0},
                                 {0x00280010, 0}, {0x00280011, 0}, {0x00280100, 0}, {0x00280101, 0},
                                 {0x00280102, 0}, {0x00280103, 0}, {0x7FE00010, 0}};
  EXPECT_EQ(shapeOf(ds), expected);
  EXPECT_EQ(ds.CurIndex, 0);
  EXPECT_EQ(access.OpenSeqCount(), 0);
  // The 11-character photometric text is padded to 12; the frame count is stored as IS text "2 ",
  // rows and columns as little-endian 16-bit values.
  EXPECT_EQ(at(1).VF, bytesOf("MONOCHROME2 "));
  EXPECT_EQ(at(3).VR, "IS");
  EXPECT_EQ(at(3).VF, bytesOf("2 "));
  EXPECT_EQ(at(4).VF, (std::vector<uint8_t>{64, 0}));
  EXPECT_EQ(at(5).VF, (std::vector<uint8_t>{32, 0}));
  EXPECT_EQ(at(10).VR, "OW");
  // Pixel data gets VL frames × rows × columns × samples × bytes per sample, here 2 × 64 × 32 × 1
  // × 1 = 4096, with no bytes stored.
  EXPECT_EQ(at(10).VL, 2 * 64 * 32);
  EXPECT_TRUE(at(10).VF.empty());
  EXPECT_EQ(access.core().TransferSyntaxUID, "1.2.840.10008.1.2.1") << "frames present";
}

// MONOCHROME1 at 16 bits gives 2 × 64 × 32 × 2 = 8192; an empty photometric is chosen by samples,
// MONOCHROME2 for 1 and RGB for 3, while YBR_FULL gets VL 0.
TEST_F(Create, PixelDataLengthByPhotometric) {
  struct Case {
    const char* photometric;
    int32_t bits;
    int32_t samples;
    int32_t vl;
    const char* storedPhotometric;
  } cases[] = {
      {"MONOCHROME1", 16, 1, 2 * 64 * 32 * 2, "MONOCHROME1 "},
      {"RGB", 8, 3, 2 * 64 * 32 * 3, "RGB "},
      {"", 8, 1, 2 * 64 * 32, "MONOCHROME2 "},
      {"", 16, 1, 2 * 64 * 32 * 2, "MONOCHROME2 "},
      {"", 8, 3, 2 * 64 * 32 * 3, "RGB "},
      {"YBR_FULL", 8, 3, 0, "YBR_FULL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.photometric);
    image.attributes.Photometric = c.photometric;
    image.attributes.BitsAllocated = c.bits;
    image.attributes.SamplesPerPixel = c.samples;
    access.CreateDcmDataSet();
    EXPECT_EQ(at(1).VF, bytesOf(c.storedPhotometric));
    EXPECT_EQ(at(10).VL, c.vl);
  }
  EXPECT_EQ(image.attributes.Photometric, "YBR_FULL");
  image.attributes.Photometric = "";
  image.attributes.BitsAllocated = 8;
  image.attributes.SamplesPerPixel = 3;
  access.CreateDcmDataSet();
  EXPECT_EQ(image.attributes.Photometric, "RGB ") << "the owner's empty text is filled in";
}

// Syntax 4 becomes syntax 1 with the implicit UID; syntax 3 stays big-endian, so rows {0, 64} and
// samples {0, 1} are stored high byte first.
TEST_F(Create, EncapsulatedBecomesImplicitAndBigEndianStaysBig) {
  access.core().TransferSyntax = 4;
  access.core().TransferSyntaxUID = "1.2.840.10008.1.2.4.50";
  access.CreateDcmDataSet();
  EXPECT_EQ(access.core().TransferSyntax, 1);
  EXPECT_EQ(access.core().TransferSyntaxUID, "1.2.840.10008.1.2");

  access.core().TransferSyntax = 3;
  access.core().TransferSyntaxUID = "1.2.840.10008.1.2.2";
  access.CreateDcmDataSet();
  EXPECT_EQ(at(4).VF, (std::vector<uint8_t>{0, 64}));
  EXPECT_EQ(at(0).VF, (std::vector<uint8_t>{0, 1}));
}

// Without frames even syntax 3 becomes the implicit UID; the meta transfer syntax set to three
// bytes beforehand is rewritten to 18 bytes, and rows go back to little-endian.
TEST_F(Create, WithoutFramesTheSyntaxBecomesImplicit) {
  frames.frames.clear();
  access.core().TransferSyntax = 3;
  access.core().TransferSyntaxUID = "1.2.840.10008.1.2.2";
  uint8_t ts[] = {'1', '.', '2'};
  access.SetMetaElem(0x00020010, ts, 3);
  access.CreateDcmDataSet();
  EXPECT_EQ(access.core().TransferSyntaxUID, "1.2.840.10008.1.2");
  std::u16string vr;
  int32_t vl;
  EXPECT_EQ(access.FindMetaElem(0x00020010, vr, vl), 18);
  EXPECT_EQ(at(4).VF, (std::vector<uint8_t>{64, 0})) << "little endian again";
}

}  // namespace
}  // namespace velmora::dicom
