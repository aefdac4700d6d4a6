// Early-bound hosts call the controls' members by slot: each interface keeps its members in
// their binding slot order, whatever base (IActiveForm, IActiveFormEvents) declares them.
#include <gtest/gtest.h>

#include "control/itessaro.h"
#include "testing/vtable_slots.h"
#include "viewer/component/isorvane.h"

namespace velmora {
namespace {

using platform::testing::SlotList;
using platform::testing::slotMismatches;
using platform::testing::vtableSlot;

// QueryInterface, AddRef and Release take slots 0 to 2.
constexpr std::ptrdiff_t kFirstSlot = 3;

// The 36 members from get_Visible to AboutBox come first and match the network list entry for
// entry, filling slots 3 to 38; the viewer's own members start with LoadFromFile at slot 39 and
// end with GetNowFrameNum at slot 136.
TEST(ControlInterfaceSlots, ViewerMembers) {
// A one-letter shorthand that names the interface once; it is undefined right after the list so
// that a later test can define V again for another interface.
#define V(member) VELMORA_SLOT(viewer::ISorvane, member)
  // The order here is the expected slot order: counting from kFirstSlot, entry i belongs at slot 3
  // + i, so inserting, moving or removing an entry changes the expectation for every member after
  // it.
  const SlotList slots = {
      V(get_Visible),
      V(put_Visible),
      V(get_AutoScroll),
      V(put_AutoScroll),
      V(get_AutoSize),
      V(put_AutoSize),
      V(get_AxBorderStyle),
      V(put_AxBorderStyle),
      V(get_Caption),
      V(put_Caption),
      V(get_Color),
      V(put_Color),
      V(get_Font),
      V(put_Font),
      V(putref_Font),
      V(get_KeyPreview),
      V(put_KeyPreview),
      V(get_PixelsPerInch),
      V(put_PixelsPerInch),
      V(get_PrintScale),
      V(put_PrintScale),
      V(get_Scaled),
      V(put_Scaled),
      V(get_Active),
      V(get_DropTarget),
      V(put_DropTarget),
      V(get_HelpFile),
      V(put_HelpFile),
      V(get_DoubleBuffered),
      V(put_DoubleBuffered),
      V(get_VisibleDockClientCount),
      V(get_Enabled),
      V(put_Enabled),
      V(get_Cursor),
      V(put_Cursor),
      V(AboutBox),
      V(LoadFromFile),
      V(SetWindowWidthCenter),
      V(ZoomSet),
      V(ZoomGet),
      V(SetFit),
      V(get_ToolIndex),
      V(put_ToolIndex),
      V(GetWindowWidthCenter),
      V(Invert),
      V(FlipH),
      V(FlipV),
      V(SaveAsBmp),
      V(CW180),
      V(CW90),
      V(CCW90),
      V(GetValueAsString),
      V(GetValueAsInt),
      V(GetPixeldataPointer),
      V(LoadFromFileDialog),
      V(SaveAsBmpDialog),
      V(GetMinMax),
      V(GetNowDataAsString),
      V(ShowFrameNum),
      V(SetShowBorder),
      V(SelectTool),
      V(SetMagnify),
      V(ClearImage),
      V(SetCursor),
      V(DataSetExist),
      V(GetElemNum),
      V(GetFileInfo),
      V(FirstElem),
      V(NextElem),
      V(PrevElem),
      V(LastElem),
      V(GetNowElemInfo),
      V(GetNowData),
      V(FindByTag),
      V(FindByIndex),
      V(SaveDicom),
      V(SaveDicomDialog),
      V(ScreenTextOn),
      V(MakeTag),
      V(MakeGroupTag),
      V(MakeElementTag),
      V(DicomReDraw),
      V(FindMetaElem),
      V(GetNowMetaElem),
      V(GetPreamble),
      V(SetPreamble),
      V(DestroyDcmDataSet),
      V(CreateDcmDataSet),
      V(SetMetaElem),
      V(RemoveNowElem),
      V(GetNowDataAs),
      V(InsertElem),
      V(LoadRawFile),
      V(LoadRawBuff),
      V(AddNewFrameFromRawFile),
      V(AddNewFrameFromRawBuff),
      V(SaveAsDicom),
      V(DeleteAllToolObj),
      V(DeleteSelectedToolObj),
      V(SelectAll),
      V(get_ImageFrameColor),
      V(put_ImageFrameColor),
      V(get_ImageFrameWidth),
      V(put_ImageFrameWidth),
      V(SetAnnoAppear),
      V(AddNewFrameFromBmpFile),
      V(get_ImageType),
      V(get_ImageWidth),
      V(get_ImageHeight),
      V(get_Index),
      V(put_Index),
      V(GetHistoGram),
      V(PrintImage),
      V(PrintBeginDoc),
      V(PrintEndDoc),
      V(PrintNewPage),
      V(LoadDIBBuff),
      V(AddNewFrameFromDIBBuff),
      V(SaveImageAs),
      V(GetAreaMinMax),
      V(Smooth),
      V(Sharpen),
      V(SetPseudoColor),
      V(SaveAsJpeg),
      V(Median),
      V(PaletteSet),
      V(get_BitsPerpixel),
      V(GetPicture),
      V(SetPicture),
      V(ZoomSetEx),
      V(SetFitEx),
      V(ShowFrameNumEx),
      V(SelectBalance),
      V(GetNowFrameNum),
  };
#undef V
  // Release at slot 2 confirms that only the three IUnknown members come before the list, so
  // starting the count at kFirstSlot lines the entries up with the real slots.
  EXPECT_EQ(vtableSlot(&viewer::ISorvane::Release), kFirstSlot - 1);
  // Pins the length at 134, so any change in how many members the list holds must also change this
  // number on purpose.
  EXPECT_EQ(slots.size(), 134u);
  // The result is compared with an empty vector of strings, so a failure prints every entry that
  // slotMismatches returned.
  EXPECT_EQ(slotMismatches(slots, kFirstSlot), std::vector<std::string>{});
}

// 64 members: the same 36 leading members as the viewer in slots 3 to 38, then the network ones
// from BeginAssoSCU at slot 39 to CreateDicomMsg at slot 66.
TEST(ControlInterfaceSlots, NetworkMembers) {
#define T(member) VELMORA_SLOT(network::ITessaro, member)
  const SlotList slots = {
      T(get_Visible),
      T(put_Visible),
      T(get_AutoScroll),
      T(put_AutoScroll),
      T(get_AutoSize),
      T(put_AutoSize),
      T(get_AxBorderStyle),
      T(put_AxBorderStyle),
      T(get_Caption),
      T(put_Caption),
      T(get_Color),
      T(put_Color),
      T(get_Font),
      T(put_Font),
      T(putref_Font),
      T(get_KeyPreview),
      T(put_KeyPreview),
      T(get_PixelsPerInch),
      T(put_PixelsPerInch),
      T(get_PrintScale),
      T(put_PrintScale),
      T(get_Scaled),
      T(put_Scaled),
      T(get_Active),
      T(get_DropTarget),
      T(put_DropTarget),
      T(get_HelpFile),
      T(put_HelpFile),
      T(get_DoubleBuffered),
      T(put_DoubleBuffered),
      T(get_VisibleDockClientCount),
      T(get_Enabled),
      T(put_Enabled),
      T(get_Cursor),
      T(put_Cursor),
      T(AboutBox),
      T(BeginAssoSCU),
      T(BeginAssoSCP),
      T(SendDicomMessage),
      T(LoadDicomFile),
      T(SaveDicomFile),
      T(DicomRelease),
      T(SetMetaElem),
      T(MakeTag),
      T(MakeGroupTag),
      T(MakeElementTag),
      T(FindMetaElem),
      T(GetNowMetaElem),
      T(SCPAbort),
      T(GetNowDataAs),
      T(DataSetExist),
      T(FindByTag),
      T(FirstElem),
      T(GetElemNum),
      T(GetNowData),
      T(GetNowDataAsString),
      T(GetNowElemInfo),
      T(InsertElem),
      T(LastElem),
      T(NextElem),
      T(PrevElem),
      T(RemoveNowElem),
      T(LoadDicomFileDialog),
      T(CreateDicomMsg),
  };
#undef T
  // The same check as for the viewer: the list only lines up if the IUnknown members end at slot
  // 2.
  EXPECT_EQ(vtableSlot(&network::ITessaro::Release), kFirstSlot - 1);
  EXPECT_EQ(slots.size(), 64u);
  EXPECT_EQ(slotMismatches(slots, kFirstSlot), std::vector<std::string>{});
}

// Both event interfaces also count from kFirstSlot; their lengths are not pinned, and no Release
// slot is checked for them.
TEST(ControlInterfaceSlots, Events) {
// V and T are redefined here for the two event interfaces, one for each library.
#define V(member) VELMORA_SLOT(viewer::ISorvaneEvents, member)
#define T(member) VELMORA_SLOT(network::ITessaroEvents, member)
  // Twelve events in slots 3 to 14; the first eight, OnActivate to OnPaint, are in the same order
  // as the network's, and OnMouseDown takes slot 11.
  const SlotList viewerEvents = {
      V(OnActivate), V(OnClick), V(OnCreate),    V(OnDblClick),  V(OnDestroy), V(OnDeactivate),
      V(OnKeyPress), V(OnPaint), V(OnMouseDown), V(OnMouseMove), V(OnMouseUp), V(OnSelectArea),
  };
  // Fourteen events in slots 3 to 16; after the shared eight, the message, error and association
  // events start at slot 11, where the viewer has OnMouseDown.
  const SlotList networkEvents = {
      T(OnActivate),
      T(OnClick),
      T(OnCreate),
      T(OnDblClick),
      T(OnDestroy),
      T(OnDeactivate),
      T(OnKeyPress),
      T(OnPaint),
      T(OnSCPReceiveMessage),
      T(OnSCUSendMessage),
      T(OnSCUReceiveMessage),
      T(OnError),
      T(OnSCPBeginAsso),
      T(OnSCPEndAsso),
  };
#undef V
#undef T
  // Each list is checked on its own from slot 3, since each event interface has its own table.
  EXPECT_EQ(slotMismatches(viewerEvents, kFirstSlot), std::vector<std::string>{});
  EXPECT_EQ(slotMismatches(networkEvents, kFirstSlot), std::vector<std::string>{});
}

// The identifiers of each type library, as hosts register and ask for them.
TEST(ControlInterfaceSlots, Identifiers) {
  using platform::formatGuid;
  // Each identifier is compared in its printed braced form, so a change in any part of it fails
  // here and the failure names it.
  EXPECT_EQ(formatGuid(viewer::kLibidSorvanePro), "{3A61B2C0-1833-4DD6-A178-A7A1C76A27C0}");
  EXPECT_EQ(formatGuid(viewer::ISorvane::kIid), "{3A61B2C1-1833-4DD6-A178-A7A1C76A27C0}");
  EXPECT_EQ(formatGuid(viewer::ISorvaneEvents::kIid), "{3A61B2C3-1833-4DD6-A178-A7A1C76A27C0}");
  EXPECT_EQ(formatGuid(viewer::kClsidSorvane), "{3A61B2C5-1833-4DD6-A178-A7A1C76A27C0}");
  EXPECT_EQ(formatGuid(viewer::kGuidTxMouseButton), "{3A61B2C9-1833-4DD6-A178-A7A1C76A27C0}");
  EXPECT_EQ(formatGuid(viewer::ISorvaneEventSource::kIid),
            "{6E0B5D21-4C3A-4F8E-9B7D-2A1C5E8F3D40}");
  EXPECT_EQ(formatGuid(network::kLibidTessaroPro), "{5C0E94D8-9781-48C9-A6F0-38E89572B181}");
  EXPECT_EQ(formatGuid(network::ITessaro::kIid), "{5C0E94D9-9781-48C9-A6F0-38E89572B181}");
  EXPECT_EQ(formatGuid(network::ITessaroEvents::kIid), "{5C0E94DB-9781-48C9-A6F0-38E89572B181}");
  EXPECT_EQ(formatGuid(network::ITessaroEventSource::kIid),
            "{5C0E94DC-9781-48C9-A6F0-38E89572B181}");
  EXPECT_EQ(formatGuid(network::kClsidTessaro), "{5C0E94DD-9781-48C9-A6F0-38E89572B181}");
  EXPECT_EQ(formatGuid(network::kGuidTxMouseButton), "{5C0E94E1-9781-48C9-A6F0-38E89572B181}");
}

}  // namespace
}  // namespace velmora
