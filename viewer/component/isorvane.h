/*
 * Declares the viewer control's identifiers and its two binary interfaces. A host implements
 * ISorvaneEvents, passes that sink through ISorvaneEventSource, and then drives the control
 * through ISorvane, while the control reports mouse and selection activity back through the sink.
 * The class id, the three type GUIDs and both interface ids are computed from the library GUID by
 * sameFamily, while the event source uses a literal GUID. Declaration order fixes each virtual
 * slot, so a new member belongs at the end of its interface. The trailing hex number on a line is
 * the member's dispid, which need not rise with the slot.
 */
#pragma once
// The viewer control's automation surface: ISorvane (members in their binding slot order),
// ISorvaneEvents (the host's event sink) and ISorvaneEventSource, through which a host hands its
// sink to the control. Property members come as get_Name / put_Name (/ putref_Name) pairs.
// Every member returns an HRESULT; a member's own outcome travels in its out-parameters.

#include <cstdint>
#include <string>

#include "com/automation_types.h"
#include "com/com_types.h"
#include "com/iactive_form.h"

namespace velmora::viewer {

using namespace platform::automation;

// Type library "SorvanePro" 1.0 and its members.
inline constexpr GUID kLibidSorvanePro{
    0x3A61B2C0, 0x1833, 0x4DD6, {0xA1, 0x78, 0xA7, 0xA1, 0xC7, 0x6A, 0x27, 0xC0}};
// Each constant passes kLibidSorvanePro and a number of its own to sameFamily, so every identifier
// below stays tied to the library GUID.
inline constexpr GUID kClsidSorvane = sameFamily(kLibidSorvanePro, 0x3A61B2C5);
inline constexpr GUID kGuidTxActiveFormBorderStyle = sameFamily(kLibidSorvanePro, 0x3A61B2C7);
inline constexpr GUID kGuidTxPrintScale = sameFamily(kLibidSorvanePro, 0x3A61B2C8);
inline constexpr GUID kGuidTxMouseButton = sameFamily(kLibidSorvanePro, 0x3A61B2C9);
inline constexpr const char* kSorvaneClassName = "Sorvane Control";
// Reuses the form-control misc-status value unchanged instead of bits of its own.
inline constexpr std::uint32_t kSorvaneMiscStatus = kFormControlMiscStatus;

// Events of the control. Mouse buttons: 1 left, 2 right, 3 middle. Shift: 1 only Shift, 2 only
// Alt, 3 only Ctrl, else 0. X, Y in paint-box pixels; ImageX, ImageY the image pixel under it.
class ISorvaneEvents : public IActiveFormEvents {
 public:
  // Computed the same way from the library GUID, unlike the literal GUID of the event source alias
  // below.
  static constexpr GUID kIid = sameFamily(kLibidSorvanePro, 0x3A61B2C3);

  // Slots 3 to 10: the form events of IActiveFormEvents (dispids 0x1, 0x2, 0x3, 0x5, 0x6, 0x7,
  // 0xb, 0x10).
  virtual HRESULT OnMouseDown(std::int32_t Button, std::int32_t Shift, std::int32_t X,
                              std::int32_t Y, std::int32_t ImageX, std::int32_t ImageY) = 0;  // 0x4
  // Slot 12, after OnMouseDown in slot 11, since the inherited events fill 3 to 10. The dispids of
  // these four run 0x4, 0xa, 0xc, 0x8, so declaration order, not dispid, fixes the slot. Move
  // events carry no Button and add ImageValue after the image coordinates.
  virtual HRESULT OnMouseMove(std::int32_t Shift, std::int32_t X, std::int32_t Y,
                              std::int32_t ImageX, std::int32_t ImageY,
                              std::int32_t ImageValue) = 0;  // 0xa
  // Unlike OnMouseDown, Button, Shift, X and Y come as pointers while ImageX and ImageY stay by
  // value, so a sink reads those four through their pointers.
  virtual HRESULT OnMouseUp(std::int32_t* Button, std::int32_t* Shift, std::int32_t* X,
                            std::int32_t* Y, std::int32_t ImageX, std::int32_t ImageY) = 0;  // 0xc
  // Slot 14; the area arrives as its four edges, left, top, right, bottom.
  virtual HRESULT OnSelectArea(std::int32_t ProLeft, std::int32_t ProTop, std::int32_t ProRight,
                               std::int32_t ProBottom) = 0;  // 0x8

 protected:
  // Protected and non-virtual, so a sink cannot be deleted through an ISorvaneEvents pointer.
  ~ISorvaneEvents() = default;
};

// How a host hands the control its sink (EventSinkChanged).
using ISorvaneEventSource =
    IEventSource<ISorvaneEvents,
                 GUID{
                     0x6E0B5D21, 0x4C3A, 0x4F8E, {0x9B, 0x7D, 0x2A, 0x1C, 0x5E, 0x8F, 0x3D, 0x40}}>;

// Slots 3 to 38 are inherited, so LoadFromFile takes slot 39. A property takes two slots under one
// dispid, getter first: get_ToolIndex is slot 44 and put_ToolIndex slot 45, both under 0x14.
class ISorvane : public IActiveForm {
 public:
  static constexpr GUID kIid = sameFamily(kLibidSorvanePro, 0x3A61B2C1);

  // Slots 3 to 38: the form properties and AboutBox of IActiveForm (dispids 0x1 to 0xe; Caption
  // -518, Color -501, Font -512, Enabled -514, AboutBox -552).
  virtual HRESULT LoadFromFile(const wstr& FileName, i32 DisplayMode, i32* Res) = 0;  // 0xf
  // Sets the pair as floats, while GetWindowWidthCenter reports it as doubles.
  virtual HRESULT SetWindowWidthCenter(float WindowWidth, float WindowCenter) = 0;    // 0x10
  virtual HRESULT ZoomSet(double Amp) = 0;                                            // 0x11
  // ZoomSet and ZoomGet are a method pair, not a get_/put_ property, so each has its own dispid
  // and slot.
  virtual HRESULT ZoomGet(double* Amp) = 0;                                           // 0x12
  virtual HRESULT SetFit(i32 Mode) = 0;                                               // 0x13
  virtual HRESULT get_ToolIndex(i32* Value) = 0;                                      // 0x14
  virtual HRESULT put_ToolIndex(i32 Value) = 0;
  // Slot 46, after both ToolIndex slots, even though its dispid 0x15 directly follows 0x14.
  virtual HRESULT GetWindowWidthCenter(double* WindowWidth, double* WindowCenter) = 0;  // 0x15
  virtual HRESULT Invert() = 0;                                                         // 0x16
  virtual HRESULT FlipH() = 0;                                                          // 0x17
  virtual HRESULT FlipV() = 0;                                                          // 0x18
  virtual HRESULT SaveAsBmp(const wstr& FileName, bool IsMem, i32* Res) = 0;            // 0x19
  virtual HRESULT CW180() = 0;                                                          // 0x1a
  virtual HRESULT CW90() = 0;                                                           // 0x1b
  virtual HRESULT CCW90() = 0;                                                          // 0x1c
  // Follows CCW90 (0x1c) with dispid 0x1e, yet still takes the next slot, 54.
  virtual HRESULT GetValueAsString(i32 DcmTag, Variant* ValueField) = 0;                // 0x1e
  virtual HRESULT GetValueAsInt(i32 DcmTag, i32* ValueField) = 0;                       // 0x1f
  // The address is pointer-sized here: a 32-bit integer cannot hold one in a 64-bit process.
  virtual HRESULT GetPixeldataPointer(std::intptr_t* PixelDataPointer) = 0;  // 0x20
  virtual HRESULT LoadFromFileDialog(i32 DisplayMode, i32* Res) = 0;         // 0x21
  virtual HRESULT SaveAsBmpDialog(bool IsMem, i32* Res) = 0;                 // 0x22
  // IsSigned comes back as a Variant, whereas GetHistoGram reports signedness through a bool.
  virtual HRESULT GetMinMax(i32* Min, i32* Max, Variant* IsSigned) = 0;      // 0x23
  virtual HRESULT GetNowDataAsString(wstr* VF, i32* ReadLong) = 0;           // 0x24
  virtual HRESULT ShowFrameNum(i32 Index) = 0;                               // 0x25
  virtual HRESULT SetShowBorder(i32 BorderColor, i32 BorderWidth) = 0;       // 0x26
  virtual HRESULT SelectTool(i32 ToolIndex) = 0;                             // 0x27
  virtual HRESULT SetMagnify(double Magnify, i32 Width, i32 Height,
                             OLE_COLOR MagFrameColor) = 0;  // 0x28
  virtual HRESULT ClearImage() = 0;                         // 0x29
  virtual HRESULT SetCursor(i32 CursorIndex) = 0;           // 0x2a
  virtual HRESULT DataSetExist(Variant* Exist) = 0;         // 0x2b
  virtual HRESULT GetElemNum(Variant* ElemNum) = 0;         // 0x2c
  virtual HRESULT GetFileInfo(Variant* TranSyn, Variant* IsHaveMeta,
                              Variant* IsHaveGroup) = 0;  // 0x2d
  // FirstElem, NextElem, PrevElem and LastElem share one signature: four Variant out-parameters, a
  // MoveMode in and ElemIndex out. GetNowElemInfo returns the same four without a MoveMode.
  virtual HRESULT FirstElem(Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel,
                            i32 MoveMode,
                            i32* ElemIndex) = 0;  // 0x2e
  virtual HRESULT NextElem(Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel, i32 MoveMode,
                           i32* ElemIndex) = 0;  // 0x2f
  virtual HRESULT PrevElem(Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel, i32 MoveMode,
                           i32* ElemIndex) = 0;  // 0x30
  virtual HRESULT LastElem(Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel, i32 MoveMode,
                           i32* ElemIndex) = 0;  // 0x31
  virtual HRESULT GetNowElemInfo(Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel,
                                 i32* ElemIndex) = 0;                            // 0x32
  virtual HRESULT GetNowData(Variant* VF, Variant* TranSyn, i32* ReadLong) = 0;  // 0x33
  virtual HRESULT FindByTag(i32 Tag, Variant* VR, Variant* VL, Variant* ElemLevel, i32 MoveMode,
                            i32* ElemIndex) = 0;  // 0x34
  virtual HRESULT FindByIndex(i32 Index, Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel,
                              Variant* IsHaveFound) = 0;                                  // 0x35
  // SaveDicom and SaveDicomDialog report through an i32, SaveAsDicom through a Variant.
  virtual HRESULT SaveDicom(const wstr& FileName, i32* succeed) = 0;                      // 0x36
  virtual HRESULT SaveDicomDialog(i32* succeed) = 0;                                      // 0x37
  virtual HRESULT ScreenTextOn(const Variant& IsOn) = 0;                                  // 0x38
  // MakeTag takes the group and element numbers as i32 pointers, but MakeGroupTag and
  // MakeElementTag return them as 16-bit values beside a 32-bit tag.
  virtual HRESULT MakeTag(i32* GroupNum, i32* ElementNum, i32* Tag) = 0;                  // 0x39
  virtual HRESULT MakeGroupTag(i32* TagNum, i16* GroupNum) = 0;                           // 0x3a
  virtual HRESULT MakeElementTag(i32* TagNum, i16* ElementNum) = 0;                       // 0x3b
  virtual HRESULT DicomReDraw() = 0;                                                      // 0x3c
  virtual HRESULT FindMetaElem(i32 Tag, Variant* VR, Variant* VL, i32* ReadLong) = 0;     // 0x3d
  virtual HRESULT GetNowMetaElem(Variant* VF, i32* ReadLong) = 0;                         // 0x3e
  virtual HRESULT GetPreamble(Variant* Preamble) = 0;                                     // 0x3f
  virtual HRESULT SetPreamble(const Variant& Preamble) = 0;                               // 0x40
  virtual HRESULT DestroyDcmDataSet() = 0;                                                // 0x41
  virtual HRESULT CreateDcmDataSet() = 0;                                                 // 0x42
  virtual HRESULT SetMetaElem(i32 Tag, const Variant& VF, i32 VL, Variant* succeed) = 0;  // 0x43
  virtual HRESULT RemoveNowElem(Variant* succeed) = 0;                                    // 0x44
  // Declared before InsertElem (0x45) and LoadRawFile (0x46) despite dispid 0x47, so it holds the
  // slot before them; sorting by dispid would shift every later slot.
  virtual HRESULT GetNowDataAs(i32 IndexOfVM, i32* VM, Variant* VF, i32* Res) = 0;        // 0x47
  virtual HRESULT InsertElem(i32 Tag, const wstr& VR, i32 VL, const Variant& VF,
                             Variant* Res) = 0;  // 0x45
  virtual HRESULT LoadRawFile(const wstr& FileName, i32 OffSet, i32 RawWidth, i32 RawHeight,
                              i32 BitsPerpixel, i32 BitsStored, i32 ByteOrder,
                              i32 PlanarConfiguration, i32 Reserved, i32 DisplayMode,
                              i32* Res) = 0;  // 0x46
  // Host buffers come with their length in bytes (BuffLength); nothing past it is read.
  virtual HRESULT LoadRawBuff(const std::uint8_t* BuffAddr, std::int64_t BuffLength, i32 RawWidth,
                              i32 RawHeight, i32 BitsPerpixel, i32 BitsStored, i32 ByteOrder,
                              i32 PlanarConfiguration, i32 Reserved, i32 DisplayMode,
                              i32* Res) = 0;  // 0x48
  // Unlike LoadRawFile, Reserved is a Variant here and there is no PlanarConfiguration.
  virtual HRESULT AddNewFrameFromRawFile(const wstr& FileName, i32 OffSet, i32 RawWidth,
                                         i32 RawHeight, i32 BitsPerpixel, i32 BitsStored,
                                         i32 ByteOrder, const Variant& Reserved, i32 DisplayMode,
                                         i32* Res) = 0;  // 0x49
  // Same buffer and byte-length pair as LoadRawBuff, with the parameter differences of
  // AddNewFrameFromRawFile.
  virtual HRESULT AddNewFrameFromRawBuff(const std::uint8_t* BuffAddr, std::int64_t BuffLength,
                                         i32 RawWidth, i32 RawHeight, i32 BitsPerpixel,
                                         i32 BitsStored, i32 ByteOrder, const Variant& Reserved,
                                         i32 DisplayMode, i32* Res) = 0;  // 0x4a
  virtual HRESULT SaveAsDicom(const wstr& FileName, i32 TranSynIndex, bool IncludeGroupLengths,
                              bool IncludeFileMeta, bool IsCurrentFrame, i32 JpegQt,
                              i32 PlanarConfiguration,
                              Variant* succeed) = 0;          // 0x4b
  virtual HRESULT DeleteAllToolObj() = 0;                     // 0x4c
  virtual HRESULT DeleteSelectedToolObj() = 0;                // 0x4d
  // Dispid 0x4f comes before SetAnnoAppear's 0x4e, which is declared after the two ImageFrame
  // properties.
  virtual HRESULT SelectAll() = 0;                            // 0x4f
  // Its colour is an OLE_COLOR, while SetAnnoAppear takes LineColor and FontColor as plain i32.
  virtual HRESULT get_ImageFrameColor(OLE_COLOR* Value) = 0;  // 0x50
  virtual HRESULT put_ImageFrameColor(OLE_COLOR Value) = 0;
  virtual HRESULT get_ImageFrameWidth(i32* Value) = 0;  // 0x51
  virtual HRESULT put_ImageFrameWidth(i32 Value) = 0;
  virtual HRESULT SetAnnoAppear(i32 LineWidth, i32 LineColor, const wstr& FontName, bool FontBold,
                                bool FontItalic, bool FontStrikeThrough, bool FontUnderScore,
                                i32 FontSize,
                                i32 FontColor) = 0;  // 0x4e
  virtual HRESULT AddNewFrameFromBmpFile(const wstr& FileName, i32 DisplayMode,
                                         i32* Res) = 0;  // 0x52
  // ImageType, ImageWidth and ImageHeight have getters only, so each takes a single slot and a
  // host cannot set them.
  virtual HRESULT get_ImageType(i32* Value) = 0;         // 0x53
  virtual HRESULT get_ImageWidth(i32* Value) = 0;        // 0x54
  virtual HRESULT get_ImageHeight(i32* Value) = 0;       // 0x55
  // Index has both accessors under dispid 0x56.
  virtual HRESULT get_Index(i32* Value) = 0;             // 0x56
  virtual HRESULT put_Index(i32 Value) = 0;
  // The area uses the same four edge parameters as OnSelectArea. The table comes back in a
  // Variant, and the pixel count, signedness and result come back through pointers.
  virtual HRESULT GetHistoGram(i32 ProLeft, i32 ProTop, i32 ProRight, i32 ProBottom,
                               Variant* HistoTable, i32 CellWidth, i32 CellNum, i32* TotalPixelNum,
                               bool* IsSigned,
                               i32* Res) = 0;  // 0x57
  virtual HRESULT PrintImage(double LeftInPageWidth, double TopInPageHeight,
                             double RightInPageWidth, double BottomInPageHeight, bool IsMem,
                             i32* Res) = 0;  // 0x58
  virtual HRESULT PrintBeginDoc() = 0;       // 0x59
  virtual HRESULT PrintEndDoc() = 0;         // 0x5a
  virtual HRESULT PrintNewPage() = 0;        // 0x5b
  // A buffer with its byte length like LoadRawBuff, but with IsFlipV in place of ByteOrder and
  // PlanarConfiguration.
  virtual HRESULT LoadDIBBuff(const std::uint8_t* BuffAddr, std::int64_t BuffLength, i32 DIBWidth,
                              i32 DIBHeight, i32 BitsPerpixel, i32 BitsStored, bool IsFlipV,
                              i32 Reserved, i32 DisplayMode, i32* Res) = 0;  // 0x5c
  virtual HRESULT AddNewFrameFromDIBBuff(const std::uint8_t* BuffAddr, std::int64_t BuffLength,
                                         i32 DIBWidth, i32 DIBHeight, i32 BitsPerpixel,
                                         i32 BitsStored, bool IsFlipV, i32 Reserved,
                                         i32 DisplayMode, i32* Res) = 0;  // 0x5d
  virtual HRESULT SaveImageAs(const wstr& FileName, i32 FormatType, i32 JpegQt,
                              i32* Res) = 0;  // 0x5e
  virtual HRESULT GetAreaMinMax(i32 ProLeft, i32 ProTop, i32 ProRight, i32 ProBottom, i32* Min,
                                i32* Max,
                                i32* Res) = 0;  // 0x5f
  // Smooth, Sharpen and Median all take the four area edges plus a Factor, and Median adds a Mode
  // before it.
  virtual HRESULT Smooth(i32 ProLeft, i32 ProTop, i32 ProRight, i32 ProBottom, i32 Factor,
                         i32* Res) = 0;  // 0x60
  virtual HRESULT Sharpen(i32 ProLeft, i32 ProTop, i32 ProRight, i32 ProBottom, i32 Factor,
                          i32* Res) = 0;                                                   // 0x61
  virtual HRESULT SetPseudoColor(i32 ColorType, i32* Res) = 0;                             // 0x62
  virtual HRESULT SaveAsJpeg(const wstr& FileName, i32 JpegQt, bool IsMem, i32* Res) = 0;  // 0x63
  virtual HRESULT Median(i32 ProLeft, i32 ProTop, i32 ProRight, i32 ProBottom, i32 Mode, i32 Factor,
                         i32* Res) = 0;  // 0x64
  // The three colour tables arrive as Variants next to the SetGray flag.
  virtual HRESULT PaletteSet(bool SetGray, const Variant& RTable, const Variant& GTable,
                             const Variant& BTable,
                             i32* Res) = 0;                                      // 0x65
  // Declared before GetPicture although its dispid 0x67 is higher, so it keeps the earlier slot.
  virtual HRESULT get_BitsPerpixel(i32* Value) = 0;                              // 0x67
  virtual HRESULT GetPicture(IUnknown** Picture) = 0;                            // 0x66
  virtual HRESULT SetPicture(IUnknown* Picture, i32 DisplayMode, i32* Res) = 0;  // 0x68
  // The Ex members repeat ZoomSet, SetFit and ShowFrameNum with a DisplayMode and a result
  // out-parameter added.
  virtual HRESULT ZoomSetEx(double Amp, i32 DisplayMode, i32* Res) = 0;          // 0x69
  virtual HRESULT SetFitEx(i32 Mode, i32 DisplayMode, i32* Res) = 0;             // 0x6a
  virtual HRESULT ShowFrameNumEx(i32 Index, i32 DisplayMode, i32* Res) = 0;      // 0x6b
  virtual HRESULT SelectBalance(i32 ProLeft, i32 ProTop, i32 ProRight, i32 ProBottom,
                                i32* Res) = 0;   // 0x6c
  virtual HRESULT GetNowFrameNum(i32* Res) = 0;  // 0x6d

 protected:
  // Protected and non-virtual, so the control is never deleted through an ISorvane pointer.
  ~ISorvane() = default;
};

}  // namespace velmora::viewer
