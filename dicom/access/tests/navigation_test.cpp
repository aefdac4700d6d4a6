// Walking the element list: every walking member and mode over a list with sequences at the
// top level, nested sequences and an encapsulated pixel data tail.
#include <gtest/gtest.h>

#include "access_fixture.h"

namespace velmora::dicom {
namespace {

using testing::Header;
using testing::navigationList;

// Selects which walking member a case calls.
enum class Walk { First, Next, Prev, Last, FindTag };

struct WalkCase {
  const char* name;
  Walk member;
  int32_t start;  // cursor before the call
  int32_t mode;
  int32_t expected;  // ElemIndex
  int32_t header;    // element whose header comes back; -1: header untouched
  int32_t cursor;    // cursor after the call
  uint32_t tag = 0;  // FindByTag only
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class WalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkTest, MovesAsTheModeSays) {
  const WalkCase& c = GetParam();
  DcmCoreState core;
  DataSetAccess access(core);
  access.core().DataSet = navigationList();
  TDcmDataSet& ds = *access.core().DataSet;
  ds.SetCurIndex(c.start);
  // Header starts from fixed values so untouched() can tell whether a member wrote any output.
  Header h;
  // -2 is no member's answer, so a case that calls nothing fails visibly.
  int32_t got = -2;
  switch (c.member) {
    case Walk::First:
      got = access.FirstElem(h.tag, h.vr, h.vl, h.level, c.mode);
      break;
    case Walk::Next:
      got = access.NextElem(h.tag, h.vr, h.vl, h.level, c.mode);
      break;
    case Walk::Prev:
      got = access.PrevElem(h.tag, h.vr, h.vl, h.level, c.mode);
      break;
    case Walk::Last:
      got = access.LastElem(h.tag, h.vr, h.vl, h.level, c.mode);
      break;
    case Walk::FindTag:
      got = access.FindByTag(static_cast<int32_t>(c.tag), h.vr, h.vl, h.level, c.mode);
      break;
  }
  EXPECT_EQ(got, c.expected);
  EXPECT_EQ(ds.CurIndex, c.cursor);
  // Stops the test before the address comparison if there is no current element.
  ASSERT_NE(ds.CurElem(), nullptr);
  EXPECT_EQ(ds.CurElem(), &ds.ElemList[static_cast<size_t>(c.cursor)]);
  // A walk that runs off its range answers -1 and reloads the header from the unchanged current
  // element, in any mode. An unknown mode with somewhere to go, or a FindByTag miss, answers -1
  // and writes nothing.
  if (c.header < 0) {
    EXPECT_TRUE(h.untouched());
    return;
  }
  const TDcmElem& e = (ds).ElemList[static_cast<size_t>(c.header)];
  if (c.member == Walk::FindTag)
    EXPECT_EQ(h.tag, 12345) << "FindByTag leaves the tag argument alone";
  else
    EXPECT_EQ(static_cast<uint32_t>(h.tag), e.Tag);
  // VR is stored as narrow text and widened character by character to compare.
  EXPECT_EQ(h.vr, std::u16string(e.VR.begin(), e.VR.end()));
  EXPECT_EQ(h.vl, e.VL);
  EXPECT_EQ(h.level, e.ElemLevel);
}

// Mode 0 walks the whole list and mode 1 stays on the current level: from the SQ at 0 it skips the
// item and contents to 5, and from the first item at 8 it jumps to the second at 16. Item and
// sequence delimiters end a level walk; FindByTag in mode 1 compares shallower elements but stops
// at the first deeper one.
INSTANTIATE_TEST_SUITE_P(
    List, WalkTest,
    ::testing::Values(
        WalkCase{"NextWholeList", Walk::Next, 0, 0, 1, 1, 1},
        WalkCase{"NextOnLastStaysAtEnd", Walk::Next, 23, 0, -1, 23, 23},
        WalkCase{"NextOnLastAnyModeStaysAtEnd", Walk::Next, 23, 5, -1, 23, 23},
        WalkCase{"NextLevelFromLeadingSQ", Walk::Next, 0, 1, 5, 5, 0 + 5},
        WalkCase{"NextLevelFromSQToAfterItsDelimiter", Walk::Next, 7, 1, 20, 20, 20},
        WalkCase{"NextLevelFirstItemToSecond", Walk::Next, 8, 1, 16, 16, 16},
        WalkCase{"NextLevelSecondItemToSeqDelimiter", Walk::Next, 16, 1, 19, 19, 19},
        WalkCase{"NextLevelOnSeqDelimiterStays", Walk::Next, 19, 1, -1, 19, 19},
        WalkCase{"NextLevelSkipsNestedSequence", Walk::Next, 10, 1, 15, 15, 15},
        WalkCase{"NextLevelOnItemDelimiterStays", Walk::Next, 15, 1, -1, 15, 15},
        WalkCase{"NextUnknownMode", Walk::Next, 0, 2, -1, -1, 0},
        WalkCase{"PrevOnFirstStaysAtEnd", Walk::Prev, 0, 0, -1, 0, 0},
        WalkCase{"PrevOnFirstLevelStaysAtEnd", Walk::Prev, 0, 1, -1, 0, 0},
        WalkCase{"PrevWholeList", Walk::Prev, 5, 0, 4, 4, 4},
        WalkCase{"PrevLevelOverSequence", Walk::Prev, 20, 1, 7, 7, 7},
        WalkCase{"PrevLevelToLeadingSQ", Walk::Prev, 5, 1, 0, 0, 0},
        WalkCase{"PrevLevelSecondItemToFirst", Walk::Prev, 16, 1, 8, 8, 8},
        WalkCase{"PrevLevelFirstItemStays", Walk::Prev, 8, 1, -1, 8, 8},
        WalkCase{"PrevUnknownMode", Walk::Prev, 5, 3, -1, -1, 5},
        WalkCase{"FirstWholeList", Walk::First, 12, 0, 0, 0, 0},
        WalkCase{"FirstLevelOnFirstElement", Walk::First, 0, 1, 0, 0, 0},
        WalkCase{"FirstLevelInNestedItem", Walk::First, 13, 1, 12, 12, 12},
        WalkCase{"FirstLevelOnItemOfLeadingSQ", Walk::First, 1, 1, 1, 1, 1},
        WalkCase{"FirstLevelSecondItem", Walk::First, 16, 1, 8, 8, 8},
        WalkCase{"FirstLevelTopLevel", Walk::First, 20, 1, 0, 0, 0},
        WalkCase{"FirstUnknownMode", Walk::First, 20, -1, -1, -1, 20},
        WalkCase{"LastWholeList", Walk::Last, 3, 0, 23, 23, 23},
        WalkCase{"LastLevelToItemDelimiter", Walk::Last, 9, 1, 15, 15, 15},
        WalkCase{"LastLevelOnLastElement", Walk::Last, 23, 1, 23, 23, 23},
        WalkCase{"LastLevelItemsToSeqDelimiter", Walk::Last, 8, 1, 19, 19, 19},
        WalkCase{"LastLevelFragments", Walk::Last, 21, 1, 23, 23, 23},
        WalkCase{"LastLevelTopLevelEndsOnDeeperLast", Walk::Last, 5, 1, 23, 23, 23},
        WalkCase{"LastUnknownMode", Walk::Last, 5, 9, -1, -1, 5},
        WalkCase{"FindWholeListItem", Walk::FindTag, 20, 0, 1, 1, 1, kItemTag},
        WalkCase{"FindWholeListNested", Walk::FindTag, 0, 0, 17, 17, 17, 0x00400009},
        WalkCase{"FindWholeListMiss", Walk::FindTag, 6, 0, -1, -1, 6, 0x00100020},
        WalkCase{"FindWholeListPixelData", Walk::FindTag, 5, 0, 20, 20, 20, 0x7FE00010},
        WalkCase{"FindLevelStopsAtFirstItem", Walk::FindTag, 5, 1, -1, -1, 5, 0x7FE00010},
        WalkCase{"FindLevelBackwardStopsAtDeeper", Walk::FindTag, 5, 1, -1, -1, 5, 0x00081140},
        WalkCase{"FindLevelBackwardSameLevel", Walk::FindTag, 6, 1, 5, 5, 5, 0x00100010},
        WalkCase{"FindLevelShallowerIsCompared", Walk::FindTag, 17, 1, 21, 21, 21, kItemTag},
        WalkCase{"FindLevelBackwardOverShallower", Walk::FindTag, 9, 1, 5, 5, 5, 0x00100010},
        WalkCase{"FindLevelCurrentMatches", Walk::FindTag, 7, 1, 7, 7, 7, 0x00400275},
        WalkCase{"FindUnknownMode", Walk::FindTag, 0, 4, -1, -1, 0, 0x00100010}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

// From 0, mode 0 answers 1 through 23 in order; the extra call answers -1, stays on 23 and still
// reports its sequence delimiter.
TEST(Navigation, NextVisitsEveryElementThenStays) {
  DcmCoreState core;
  DataSetAccess access(core);
  access.core().DataSet = navigationList();
  Header h;
  for (int32_t i = 1; i < 24; ++i) ASSERT_EQ(access.NextElem(h.tag, h.vr, h.vl, h.level, 0), i);
  EXPECT_EQ(access.NextElem(h.tag, h.vr, h.vl, h.level, 0), -1);
  EXPECT_EQ(static_cast<uint32_t>(h.tag), kSequenceDelimitationTag);
  EXPECT_EQ(access.core().DataSet->CurIndex, 23);
}

// With no data set or an empty list, every walking member answers -1 or false and writes nothing;
// only DataSetExist and GetElemNum (-1 against 0) tell the two apart.
TEST(Navigation, NoDataSetOrEmptyListAnswersMinusOne) {
  for (bool withEmptyList : {false, true}) {
    SCOPED_TRACE(withEmptyList ? "empty list" : "no data set");
    DcmCoreState core;
    DataSetAccess access(core);
    if (withEmptyList) access.core().DataSet = std::make_unique<TDcmDataSet>();
    EXPECT_EQ(access.DataSetExist(), withEmptyList);
    EXPECT_EQ(access.GetElemNum(), withEmptyList ? 0 : -1);
    Header h;
    for (int32_t mode : {0, 1}) {
      EXPECT_EQ(access.FirstElem(h.tag, h.vr, h.vl, h.level, mode), -1);
      EXPECT_EQ(access.NextElem(h.tag, h.vr, h.vl, h.level, mode), -1);
      EXPECT_EQ(access.PrevElem(h.tag, h.vr, h.vl, h.level, mode), -1);
      EXPECT_EQ(access.LastElem(h.tag, h.vr, h.vl, h.level, mode), -1);
      EXPECT_EQ(access.FindByTag(0x00100010, h.vr, h.vl, h.level, mode), -1);
    }
    EXPECT_EQ(access.GetNowElemInfo(h.tag, h.vr, h.vl, h.level), -1);
    EXPECT_FALSE(access.FindByIndex(0, h.tag, h.vr, h.vl, h.level));
    EXPECT_TRUE(h.untouched());
  }
}

TEST(Navigation, GetNowElemInfoAndFindByIndex) {
  DcmCoreState core;
  DataSetAccess access(core);
  access.core().DataSet = navigationList();
  TDcmDataSet& ds = *access.core().DataSet;
  Header h;
  // A fresh list has its cursor on element 0, the leading SQ with undefined length.
  EXPECT_EQ(access.GetNowElemInfo(h.tag, h.vr, h.vl, h.level), 0);
  EXPECT_EQ(static_cast<uint32_t>(h.tag), 0x00081140u);
  EXPECT_EQ(h.vr, u"SQ");
  EXPECT_EQ(h.vl, -1);

  // FindByIndex moves the cursor and reports the item in the pixel data tail; its tag 0xFFFEE000
  // comes back as int32, -73728.
  EXPECT_TRUE(access.FindByIndex(22, h.tag, h.vr, h.vl, h.level));
  EXPECT_EQ(h.tag, -73728);  // (FFFE,E000) as a signed number
  EXPECT_EQ(h.vr, u"");
  EXPECT_EQ(h.vl, 6);
  EXPECT_EQ(h.level, 1);
  EXPECT_EQ(ds.CurIndex, 22);
  // Negative, one past the end and far out of range all fail without moving the cursor or writing.
  for (int32_t bad : {-1, 24, 1 << 30}) {
    Header untouched;
    EXPECT_FALSE(
        access.FindByIndex(bad, untouched.tag, untouched.vr, untouched.vl, untouched.level));
    EXPECT_TRUE(untouched.untouched());
    EXPECT_EQ(ds.CurIndex, 22);
  }
}

TEST(Navigation, FindByTagTakesTheSignedTagOfAnItem) {
  DcmCoreState core;
  DataSetAccess access(core);
  access.core().DataSet = navigationList();
  Header h;
  // MakeTag builds the same signed value, and FindByTag finds the first item at 1.
  int32_t item = DataSetAccess::MakeTag(0xFFFE, 0xE000);
  EXPECT_EQ(item, -73728);
  EXPECT_EQ(access.FindByTag(item, h.vr, h.vl, h.level, 0), 1);
}

TEST(Navigation, CursorLeftOutsideTheListIsAnError) {
  DcmCoreState core;
  DataSetAccess access(core);
  access.core().DataSet = navigationList();
  // 24 is one past the last index, so members that read the current element throw AccessError
  // rather than answer -1.
  access.core().DataSet->SetCurIndex(24);
  Header h;
  EXPECT_THROW(access.NextElem(h.tag, h.vr, h.vl, h.level, 0), AccessError);
  EXPECT_THROW(access.GetNowElemInfo(h.tag, h.vr, h.vl, h.level), AccessError);
  EXPECT_THROW(access.FirstElem(h.tag, h.vr, h.vl, h.level, 1), AccessError);
  EXPECT_TRUE(h.untouched());
  // Members that need no cursor still work.
  EXPECT_EQ(access.FirstElem(h.tag, h.vr, h.vl, h.level, 0), 0);
}

// MakeTag keeps the low 16 bits of each half: 0x7FE0 << 16 | 0x0010 = 2145386512, and 0x12347FE0
// with -1 gives 0x7FE0FFFF. The split helpers return each half as a signed 16-bit number, so
// 0xFFFE is -2 and 0xE0DD is -7971.
TEST(Navigation, TagHelpers) {
  EXPECT_EQ(DataSetAccess::MakeTag(0x7FE0, 0x0010), 2145386512);
  EXPECT_EQ(DataSetAccess::MakeTag(0x12347FE0, -1), static_cast<int32_t>(0x7FE0FFFF));
  int32_t seqDelim = DataSetAccess::MakeTag(0xFFFE, 0xE0DD);
  EXPECT_EQ(DataSetAccess::MakeGroupTag(seqDelim), -2);
  EXPECT_EQ(DataSetAccess::MakeElementTag(seqDelim), -7971);
  EXPECT_EQ(DataSetAccess::MakeGroupTag(0x00280010), 0x0028);
  EXPECT_EQ(DataSetAccess::MakeElementTag(0x00280010), 0x0010);
}

// GetFileInfo reads core fields only, so it answers without a data set; the third output comes
// back false here.
TEST(Navigation, GetFileInfoWorksWithoutDataSet) {
  DcmCoreState core;
  DataSetAccess access(core);
  access.core().TransferSyntaxUID = "1.2.840.10008.1.2.1";
  access.core().HasFileMeta = true;
  std::u16string ts;
  bool meta = false, groups = true;
  access.GetFileInfo(ts, meta, groups);
  EXPECT_EQ(ts, u"1.2.840.10008.1.2.1");
  EXPECT_TRUE(meta);
  EXPECT_FALSE(groups);
}

}  // namespace
}  // namespace velmora::dicom
