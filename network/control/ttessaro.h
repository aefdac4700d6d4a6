#pragma once
// TTessaro: the DICOM network control. A thin boundary: it checks and converts the automation
// arguments, calls its TessaroController and maps the result; it forwards the controller's and
// its window's events to the host's sink.

#include <QPointer>
#include <cstdint>
#include <string>

#include "com/com_object.h"
#include "control/itessaro.h"
#include "control/tessaro_controller.h"
#include "control/tessaro_widget.h"
#include "qt/component_host.h"
#include "transport/qt_ports.h"

namespace velmora::network {

class TTessaro final
    : public platform::ComObject<ITessaro, platform::IWidgetControl, ITessaroEventSource>,
      public TessaroWidgetClient,
      private ScuEvents,
      private ScpEvents {
 public:
  TTessaro();
  ~TTessaro() override;

  // IWidgetControl
  HRESULT CreateWidget(QWidget* parent, QWidget** widget) override;
  // ITessaroEventSource (EventSinkChanged)
  HRESULT SetEventSink(ITessaroEvents* sink) override;

  // ITessaro
  HRESULT get_Visible(bool* Value) override;
  HRESULT put_Visible(bool Value) override;
  HRESULT get_AutoScroll(bool* Value) override;
  HRESULT put_AutoScroll(bool Value) override;
  HRESULT get_AutoSize(bool* Value) override;
  HRESULT put_AutoSize(bool Value) override;
  HRESULT get_AxBorderStyle(TxActiveFormBorderStyle* Value) override;
  HRESULT put_AxBorderStyle(TxActiveFormBorderStyle Value) override;
  HRESULT get_Caption(wstr* Value) override;
  HRESULT put_Caption(const wstr& Value) override;
  HRESULT get_Color(OLE_COLOR* Value) override;
  HRESULT put_Color(OLE_COLOR Value) override;
  HRESULT get_Font(OleFont* Value) override;
  HRESULT put_Font(const OleFont& Value) override;
  HRESULT putref_Font(const OleFont& Value) override;
  HRESULT get_KeyPreview(bool* Value) override;
  HRESULT put_KeyPreview(bool Value) override;
  HRESULT get_PixelsPerInch(i32* Value) override;
  HRESULT put_PixelsPerInch(i32 Value) override;
  HRESULT get_PrintScale(TxPrintScale* Value) override;
  HRESULT put_PrintScale(TxPrintScale Value) override;
  HRESULT get_Scaled(bool* Value) override;
  HRESULT put_Scaled(bool Value) override;
  HRESULT get_Active(bool* Value) override;
  HRESULT get_DropTarget(bool* Value) override;
  HRESULT put_DropTarget(bool Value) override;
  HRESULT get_HelpFile(wstr* Value) override;
  HRESULT put_HelpFile(const wstr& Value) override;
  HRESULT get_DoubleBuffered(bool* Value) override;
  HRESULT put_DoubleBuffered(bool Value) override;
  HRESULT get_VisibleDockClientCount(i32* Value) override;
  HRESULT get_Enabled(bool* Value) override;
  HRESULT put_Enabled(bool Value) override;
  HRESULT get_Cursor(i16* Value) override;
  HRESULT put_Cursor(i16 Value) override;

  HRESULT AboutBox() override;
  HRESULT BeginAssoSCU(const wstr& MyAETitle, i32 IPPort, i32 SCUType, const wstr& Hostname,
                       const wstr& CalledAETitle, const wstr& ImpleClassUID,
                       const wstr& ImpleVersionName, i32 MaxPDULen, i32 ARTIMTimeout,
                       i32 ReadTimeout, i32 WriteTimeout, i32* res) override;
  HRESULT BeginAssoSCP(const wstr& MyAETitle, i32 IPPort, i32 SCPType, const Variant& AcceptAETitle,
                       const wstr& ImpleClassUID, const wstr& ImpleVersionName, i32 MaxPDULen,
                       i32 ARTIMTimeout, i32 ReadTimeout, i32 WriteTimeout, i32* res) override;
  HRESULT SendDicomMessage(i32 DcmMessageType, i32* res) override;
  HRESULT LoadDicomFile(const wstr& FileName, i32* res) override;
  HRESULT SaveDicomFile(const wstr& FileName, i32* res) override;
  HRESULT DicomRelease(i32* res) override;
  HRESULT SetMetaElem(i32 Tag, const Variant& VF, i32 VL, Variant* succeed) override;
  HRESULT MakeTag(i32* GroupNum, i32* ElementNum, i32* Tag) override;
  HRESULT MakeGroupTag(i32* TagNum, i16* GroupNum) override;
  HRESULT MakeElementTag(i32* TagNum, i16* ElementNum) override;
  HRESULT FindMetaElem(i32 Tag, Variant* VR, Variant* VL, i32* ReadLong) override;
  HRESULT GetNowMetaElem(Variant* VF, i32* ReadLong) override;
  HRESULT SCPAbort() override;
  HRESULT GetNowDataAs(i32 IndexOfVM, i32* VM, Variant* VF, i32* res) override;
  HRESULT DataSetExist(Variant* res) override;
  HRESULT FindByTag(i32 Tag, Variant* VR, Variant* VL, Variant* ElemLevel, i32 MoveMode,
                    i32* ElemIndex) override;
  HRESULT FirstElem(Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel, i32 MoveMode,
                    i32* ElemIndex) override;
  HRESULT GetElemNum(Variant* ElemNum) override;
  HRESULT GetNowData(Variant* VF, Variant* TranSyn, i32* ReadLong) override;
  HRESULT GetNowDataAsString(wstr* VF, i32* ReadLong) override;
  HRESULT GetNowElemInfo(Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel,
                         i32* ElemIndex) override;
  HRESULT InsertElem(i32 Tag, const wstr& VR, i32 VL, const Variant& VF, Variant* res) override;
  HRESULT LastElem(Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel, i32 MoveMode,
                   i32* ElemIndex) override;
  HRESULT NextElem(Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel, i32 MoveMode,
                   i32* ElemIndex) override;
  HRESULT PrevElem(Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel, i32 MoveMode,
                   i32* ElemIndex) override;
  HRESULT RemoveNowElem(Variant* succeed) override;
  HRESULT LoadDicomFileDialog(i32* res) override;
  HRESULT CreateDicomMsg(i32 MsgType, IDicomMsg** res) override;

  TessaroWidget* widget() const { return widget_.data(); }
  TessaroController& controller() { return controller_; }
  // The provider's listening port (the one asked for, or the system's choice for 0).
  uint16_t listeningPort() const { return scpPort_.serverPort(); }

 private:
  // TessaroWidgetClient
  void widgetPainted() override;
  void widgetClick() override;
  void widgetDblClick() override;
  void widgetKeyPress(std::int16_t& key) override;
  void widgetActivated(bool active) override;

  // ScuEvents, ScpEvents
  void OnSCUSendMessage() override;
  void OnSCUReceiveMessage(i32 MessageType, i32 Status) override;
  void OnError(i32 ErrorCode) override;
  void OnSCPBeginAsso() override;
  void OnSCPEndAsso() override;
  void OnSCPReceiveMessage(i32 MessageType, i32& Status) override;

  // A message box text from the controller; queued when it arises inside a socket handler.
  void showMessage(const std::string& text);
  // Runs a socket or timer handler.
  void handle(const std::function<void()>& handler);

  bool inHandler_ = false;
  QtScuPort scuPort_{[this](const std::function<void()>& h) { handle(h); }};
  QtScpPort scpPort_{[this](const std::function<void()>& h) { handle(h); }};
  TessaroController controller_{scuPort_, *this, scpPort_, *this};

  // Form properties.
  bool AutoScroll = false;
  bool AutoSize = false;
  TxActiveFormBorderStyle AxBorderStyle = afbNone;
  wstr Caption = u"Tessaro";
  OLE_COLOR Color = kClSilver;
  OleFont Font;
  bool KeyPreview = false;
  i32 PixelsPerInch = 96;
  TxPrintScale PrintScale = poProportional;
  bool Scaled = true;
  bool DropTarget = false;
  wstr HelpFile;
  bool DoubleBuffered = false;
  i16 Cursor = 0;
  bool Active = false;

  ITessaroEvents* EventSink = nullptr;
  QPointer<TessaroWidget> widget_;
};

class TDicomMsg final : public platform::ComObject<IDicomMsg> {
 public:
  HRESULT Method1(i32) override { return platform::S_OK; }
};

// New objects holding one reference (the class factories' creation functions).
IUnknown* createTessaro();
IUnknown* createDicomMsg();

}  // namespace velmora::network
