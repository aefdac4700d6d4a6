#pragma once
// The network control's automation surface: ITessaro (members in their binding slot order),
// ITessaroEvents (the host's event sink), ITessaroEventSource (how a host hands its sink over)
// and IDicomMsg. Property members come as get_Name / put_Name (/ putref_Name) pairs. Every member
// returns an HRESULT; a member's own outcome travels in its out-parameters.

#include <cstdint>
#include <string>

#include "com/automation_types.h"
#include "com/com_types.h"
#include "com/iactive_form.h"

namespace velmora::network {

using namespace platform::automation;

inline constexpr GUID kLibidTessaroPro{
    0x5C0E94D8, 0x9781, 0x48C9, {0xA6, 0xF0, 0x38, 0xE8, 0x95, 0x72, 0xB1, 0x81}};
inline constexpr GUID kClsidTessaro = sameFamily(kLibidTessaroPro, 0x5C0E94DD);
inline constexpr GUID kGuidTxActiveFormBorderStyle = sameFamily(kLibidTessaroPro, 0x5C0E94DF);
inline constexpr GUID kGuidTxPrintScale = sameFamily(kLibidTessaroPro, 0x5C0E94E0);
inline constexpr GUID kGuidTxMouseButton = sameFamily(kLibidTessaroPro, 0x5C0E94E1);
inline constexpr GUID kClsidDicomMsg{
    0x3B7C52A5, 0x6B79, 0x4C9C, {0x8B, 0xFB, 0xBF, 0xB8, 0x8D, 0xF3, 0xF6, 0xEC}};
inline constexpr const char* kTessaroClassName = "Tessaro Control";
inline constexpr const char* kDicomMsgClassName = "DicomMsg Object";
inline constexpr std::uint32_t kTessaroMiscStatus = kFormControlMiscStatus;

class IDicomMsg : public IUnknown {
 public:
  static constexpr GUID kIid{
      0xD372EB8A, 0xA8CC, 0x4994, {0x9B, 0xD5, 0xA3, 0xF4, 0x46, 0x86, 0xAD, 0x4D}};
  virtual HRESULT Method1(i32 Param1) = 0;  // 1

 protected:
  ~IDicomMsg() = default;
};

// Events, in the order of the interface (dispatch identifiers in comments).
class ITessaroEvents : public IActiveFormEvents {
 public:
  static constexpr GUID kIid = sameFamily(kLibidTessaroPro, 0x5C0E94DB);
  // Slots 3 to 10: the form events of IActiveFormEvents (dispids 1, 2, 3, 5, 6, 7, 11, 16).
  virtual HRESULT OnSCPReceiveMessage(i32 MessageType, i32* Status) = 0;  // 4
  virtual HRESULT OnSCUSendMessage() = 0;                                 // 8
  virtual HRESULT OnSCUReceiveMessage(i32 MessageType, i32 Status) = 0;   // 10
  virtual HRESULT OnError(i32 ErrorCode) = 0;                             // 12
  virtual HRESULT OnSCPBeginAsso() = 0;                                   // 9
  virtual HRESULT OnSCPEndAsso() = 0;                                     // 13

 protected:
  ~ITessaroEvents() = default;
};

// EventSinkChanged: the host's sink (nullptr drops it).
using ITessaroEventSource = IEventSource<ITessaroEvents, sameFamily(kLibidTessaroPro, 0x5C0E94DC)>;

class ITessaro : public IActiveForm {
 public:
  static constexpr GUID kIid = sameFamily(kLibidTessaroPro, 0x5C0E94D9);

  // Slots 3 to 38: the form properties and AboutBox of IActiveForm (dispids 1 to 14; Caption
  // -517, Color -501, Font -512, Enabled -514, AboutBox -552).
  virtual HRESULT BeginAssoSCU(const wstr& MyAETitle, i32 IPPort, i32 SCUType, const wstr& Hostname,
                               const wstr& CalledAETitle, const wstr& ImpleClassUID,
                               const wstr& ImpleVersionName, i32 MaxPDULen, i32 ARTIMTimeout,
                               i32 ReadTimeout, i32 WriteTimeout, i32* res) = 0;  // 0x10
  virtual HRESULT BeginAssoSCP(const wstr& MyAETitle, i32 IPPort, i32 SCPType,
                               const Variant& AcceptAETitle, const wstr& ImpleClassUID,
                               const wstr& ImpleVersionName, i32 MaxPDULen, i32 ARTIMTimeout,
                               i32 ReadTimeout, i32 WriteTimeout, i32* res) = 0;          // 0x11
  virtual HRESULT SendDicomMessage(i32 DcmMessageType, i32* res) = 0;                     // 0x12
  virtual HRESULT LoadDicomFile(const wstr& FileName, i32* res) = 0;                      // 0x13
  virtual HRESULT SaveDicomFile(const wstr& FileName, i32* res) = 0;                      // 0x14
  virtual HRESULT DicomRelease(i32* res) = 0;                                             // 0x15
  virtual HRESULT SetMetaElem(i32 Tag, const Variant& VF, i32 VL, Variant* succeed) = 0;  // 0x18
  virtual HRESULT MakeTag(i32* GroupNum, i32* ElementNum, i32* Tag) = 0;                  // 0x16
  virtual HRESULT MakeGroupTag(i32* TagNum, i16* GroupNum) = 0;                           // 0x19
  virtual HRESULT MakeElementTag(i32* TagNum, i16* ElementNum) = 0;                       // 0x1a
  virtual HRESULT FindMetaElem(i32 Tag, Variant* VR, Variant* VL, i32* ReadLong) = 0;     // 0x1b
  virtual HRESULT GetNowMetaElem(Variant* VF, i32* ReadLong) = 0;                         // 0x1d
  virtual HRESULT SCPAbort() = 0;                                                         // 0x1c
  virtual HRESULT GetNowDataAs(i32 IndexOfVM, i32* VM, Variant* VF, i32* res) = 0;        // 0xf
  virtual HRESULT DataSetExist(Variant* res) = 0;                                         // 0x17
  virtual HRESULT FindByTag(i32 Tag, Variant* VR, Variant* VL, Variant* ElemLevel, i32 MoveMode,
                            i32* ElemIndex) = 0;  // 0x1e
  virtual HRESULT FirstElem(Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel,
                            i32 MoveMode, i32* ElemIndex) = 0;                   // 0x1f
  virtual HRESULT GetElemNum(Variant* ElemNum) = 0;                              // 0x20
  virtual HRESULT GetNowData(Variant* VF, Variant* TranSyn, i32* ReadLong) = 0;  // 0x21
  virtual HRESULT GetNowDataAsString(wstr* VF, i32* ReadLong) = 0;               // 0x22
  virtual HRESULT GetNowElemInfo(Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel,
                                 i32* ElemIndex) = 0;  // 0x23
  virtual HRESULT InsertElem(i32 Tag, const wstr& VR, i32 VL, const Variant& VF,
                             Variant* res) = 0;  // 0x24
  virtual HRESULT LastElem(Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel, i32 MoveMode,
                           i32* ElemIndex) = 0;  // 0x25
  virtual HRESULT NextElem(Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel, i32 MoveMode,
                           i32* ElemIndex) = 0;  // 0x26
  virtual HRESULT PrevElem(Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel, i32 MoveMode,
                           i32* ElemIndex) = 0;                      // 0x27
  virtual HRESULT RemoveNowElem(Variant* succeed) = 0;               // 0x28
  virtual HRESULT LoadDicomFileDialog(i32* res) = 0;                 // 0x2a
  virtual HRESULT CreateDicomMsg(i32 MsgType, IDicomMsg** res) = 0;  // 0x2b

 protected:
  ~ITessaro() = default;
};

}  // namespace velmora::network
