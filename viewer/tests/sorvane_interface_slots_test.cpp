// ISorvane keeps its members in their binding slot order, whatever base declares them.
#include <gtest/gtest.h>

#include "testing/vtable_slots.h"
#include "viewer/component/isorvane.h"

namespace velmora::viewer {
namespace {

// Shorthand for the slot entries of ISorvane; it is undefined at the end of the file.
#define S(member) VELMORA_SLOT(ISorvane, member)

TEST(SorvaneInterfaceSlots, MembersFollowTheirSlotOrder) {
  // QueryInterface, AddRef and Release take slots 0 to 2.
  EXPECT_EQ(platform::testing::vtableSlot(&ISorvane::Release), 2);
  // The order of this list is the expected order of the members in the table. The first entry is
  // expected at slot 3, right after the three slots the base interface takes.
  const platform::testing::SlotList slots = {
    S(get_Visible), S(put_Visible), S(get_AutoScroll), S(put_AutoScroll), S(get_AutoSize),
    S(put_AutoSize), S(get_AxBorderStyle), S(put_AxBorderStyle), S(get_Caption), S(put_Caption),
    S(get_Color), S(put_Color), S(get_Font), S(put_Font), S(putref_Font), S(get_KeyPreview),
    S(put_KeyPreview), S(get_PixelsPerInch), S(put_PixelsPerInch), S(get_PrintScale),
    S(put_PrintScale), S(get_Scaled), S(put_Scaled), S(get_Active), S(get_DropTarget),
    S(put_DropTarget), S(get_HelpFile), S(put_HelpFile), S(get_DoubleBuffered),
    S(put_DoubleBuffered), S(get_VisibleDockClientCount), S(get_Enabled), S(put_Enabled),
    S(get_Cursor), S(put_Cursor), S(AboutBox), S(LoadFromFile), S(SetWindowWidthCenter),
    S(ZoomSet), S(ZoomGet), S(SetFit), S(get_ToolIndex), S(put_ToolIndex),
    S(GetWindowWidthCenter), S(Invert), S(FlipH), S(FlipV), S(SaveAsBmp), S(CW180), S(CW90),
    S(CCW90), S(GetValueAsString), S(GetValueAsInt), S(GetPixeldataPointer),
    S(LoadFromFileDialog), S(SaveAsBmpDialog), S(GetMinMax), S(GetNowDataAsString),
    S(ShowFrameNum), S(SetShowBorder), S(SelectTool), S(SetMagnify), S(ClearImage), S(SetCursor),
    S(DataSetExist), S(GetElemNum), S(GetFileInfo), S(FirstElem), S(NextElem), S(PrevElem),
    S(LastElem), S(GetNowElemInfo), S(GetNowData), S(FindByTag), S(FindByIndex), S(SaveDicom),
    S(SaveDicomDialog), S(ScreenTextOn), S(MakeTag), S(MakeGroupTag), S(MakeElementTag),
    S(DicomReDraw), S(FindMetaElem), S(GetNowMetaElem), S(GetPreamble), S(SetPreamble),
    S(DestroyDcmDataSet), S(CreateDcmDataSet), S(SetMetaElem), S(RemoveNowElem), S(GetNowDataAs),
    S(InsertElem), S(LoadRawFile), S(LoadRawBuff), S(AddNewFrameFromRawFile),
    S(AddNewFrameFromRawBuff), S(SaveAsDicom), S(DeleteAllToolObj), S(DeleteSelectedToolObj),
    S(SelectAll), S(get_ImageFrameColor), S(put_ImageFrameColor), S(get_ImageFrameWidth),
    S(put_ImageFrameWidth), S(SetAnnoAppear), S(AddNewFrameFromBmpFile), S(get_ImageType),
    S(get_ImageWidth), S(get_ImageHeight), S(get_Index), S(put_Index), S(GetHistoGram),
    S(PrintImage), S(PrintBeginDoc), S(PrintEndDoc), S(PrintNewPage), S(LoadDIBBuff),
    S(AddNewFrameFromDIBBuff), S(SaveImageAs), S(GetAreaMinMax), S(Smooth), S(Sharpen),
    S(SetPseudoColor), S(SaveAsJpeg), S(Median), S(PaletteSet), S(get_BitsPerpixel),
    S(GetPicture), S(SetPicture), S(ZoomSetEx), S(SetFitEx), S(ShowFrameNumEx), S(SelectBalance),
    S(GetNowFrameNum),
  };
  // The count catches an entry dropped from the list: 134 members from slot 3 put the last one,
  // GetNowFrameNum, at slot 136.
  EXPECT_EQ(slots.size(), 134u);
  // An empty list of names means no member was found away from slot 3 plus its position in the
  // list.
  EXPECT_EQ(platform::testing::slotMismatches(slots, 3), std::vector<std::string>{});
}

TEST(SorvaneInterfaceSlots, EventsFollowTheirSlotOrder) {
  // E is defined and undefined inside the initializer, so it only applies to the event interface.
  const platform::testing::SlotList slots = {
#define E(member) VELMORA_SLOT(ISorvaneEvents, member)
      E(OnActivate), E(OnClick),   E(OnCreate),    E(OnDblClick),  E(OnDestroy),   E(OnDeactivate),
      E(OnKeyPress), E(OnPaint),   E(OnMouseDown), E(OnMouseMove), E(OnMouseUp),   E(OnSelectArea),
#undef E
  };
  // The twelve events also start at slot 3, which puts OnSelectArea at slot 14.
  EXPECT_EQ(platform::testing::slotMismatches(slots, 3), std::vector<std::string>{});
}

#undef S

}  // namespace
}  // namespace velmora::viewer
