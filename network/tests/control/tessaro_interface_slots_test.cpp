// ITessaro keeps its members in their binding slot order, whatever base declares them.
#include <gtest/gtest.h>

#include "control/itessaro.h"
#include "testing/vtable_slots.h"

namespace velmora::network {
namespace {

// S fills in ITessaro so each list entry names only the member whose slot is checked.
#define S(member) VELMORA_SLOT(ITessaro, member)

TEST(TessaroInterfaceSlots, MembersFollowTheirSlotOrder) {
  // QueryInterface, AddRef and Release take slots 0 to 2.
  EXPECT_EQ(platform::testing::vtableSlot(&ITessaro::Release), 2);
  // Entries are listed in their expected slot order, so get_Visible must sit at slot 3, right
  // after the three IUnknown slots, and CreateDicomMsg at slot 66.
  const platform::testing::SlotList slots = {
    S(get_Visible), S(put_Visible), S(get_AutoScroll), S(put_AutoScroll), S(get_AutoSize),
    S(put_AutoSize), S(get_AxBorderStyle), S(put_AxBorderStyle), S(get_Caption), S(put_Caption),
    S(get_Color), S(put_Color), S(get_Font), S(put_Font), S(putref_Font), S(get_KeyPreview),
    S(put_KeyPreview), S(get_PixelsPerInch), S(put_PixelsPerInch), S(get_PrintScale),
    S(put_PrintScale), S(get_Scaled), S(put_Scaled), S(get_Active), S(get_DropTarget),
    S(put_DropTarget), S(get_HelpFile), S(put_HelpFile), S(get_DoubleBuffered),
    S(put_DoubleBuffered), S(get_VisibleDockClientCount), S(get_Enabled), S(put_Enabled),
    S(get_Cursor), S(put_Cursor), S(AboutBox), S(BeginAssoSCU), S(BeginAssoSCP),
    S(SendDicomMessage), S(LoadDicomFile), S(SaveDicomFile), S(DicomRelease), S(SetMetaElem),
    S(MakeTag), S(MakeGroupTag), S(MakeElementTag), S(FindMetaElem), S(GetNowMetaElem),
    S(SCPAbort), S(GetNowDataAs), S(DataSetExist), S(FindByTag), S(FirstElem), S(GetElemNum),
    S(GetNowData), S(GetNowDataAsString), S(GetNowElemInfo), S(InsertElem), S(LastElem),
    S(NextElem), S(PrevElem), S(RemoveNowElem), S(LoadDicomFileDialog), S(CreateDicomMsg),
  };
  // The count catches an entry that was dropped or added by mistake while the list was edited,
  // which the order check alone could miss.
  EXPECT_EQ(slots.size(), 64u);
  // Checking starts at slot 3, and the test passes only when slotMismatches reports no names at
  // all.
  EXPECT_EQ(platform::testing::slotMismatches(slots, 3), std::vector<std::string>{});
}

TEST(TessaroInterfaceSlots, EventsFollowTheirSlotOrder) {
// E is defined inside this test and removed right after the list, so it cannot clash with S or
// leak further.
#define E(member) VELMORA_SLOT(ITessaroEvents, member)
  const platform::testing::SlotList slots = {
      E(OnActivate),          E(OnClick),          E(OnCreate),         E(OnDblClick),
      E(OnDestroy),           E(OnDeactivate),     E(OnKeyPress),       E(OnPaint),
      E(OnSCPReceiveMessage), E(OnSCUSendMessage), E(OnSCUReceiveMessage), E(OnError),
      E(OnSCPBeginAsso),      E(OnSCPEndAsso),
  };
#undef E
  // Event members also start at slot 3. Unlike the member list, this list has no separate count
  // check.
  EXPECT_EQ(platform::testing::slotMismatches(slots, 3), std::vector<std::string>{});
}

#undef S

}  // namespace
}  // namespace velmora::network
