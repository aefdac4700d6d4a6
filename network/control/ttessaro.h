#pragma once
// TTessaro: the DICOM network control. A thin boundary: it checks and converts the automation
// arguments, calls its TessaroController through the one member guard and maps the result; it
// forwards the controller's and its window's events to the host's sink.

#include <QPointer>
#include <cstdint>
#include <string>

#include "com/com_object.h"
#include "control/itessaro.h"
#include "control/tessaro_controller.h"
#include "control/tessaro_widget.h"
#include "dicom/access/access_members.h"
#include "qt/active_form.h"
#include "qt/component_host.h"
#include "transport/qt_ports.h"

namespace velmora::network {

class TTessaro;
// ITessaro with the form properties and the shared data set access members implemented.
using TessaroMembers =
    platform::ActiveForm<dicom::DataSetAccessMembers<ITessaro, TTessaro>, TTessaro>;

class TTessaro final
    : public platform::ComObject<TessaroMembers, platform::IWidgetControl, ITessaroEventSource>,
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
  // The form properties and AboutBox come from ActiveForm, the access members that both
  // controls share from DataSetAccessMembers.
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
  HRESULT FindMetaElem(i32 Tag, Variant* VR, Variant* VL, i32* ReadLong) override;
  HRESULT SCPAbort() override;
  HRESULT GetNowData(Variant* VF, Variant* TranSyn, i32* ReadLong) override;
  HRESULT LoadDicomFileDialog(i32* res) override;
  HRESULT CreateDicomMsg(i32 MsgType, IDicomMsg** res) override;

  TessaroWidget* widget() const { return widget_.data(); }
  TessaroController& controller() { return controller_; }
  // The provider's listening port (the one asked for, or the system's choice for 0).
  uint16_t listeningPort() const { return scpPort_.serverPort(); }
  // Why the last member that failed failed (empty after a success).
  const std::string& lastFailureReason() const { return guarded.lastFailureReason(); }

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

  // ActiveForm, DataSetAccessMembers
  friend TessaroMembers;
  friend dicom::DataSetAccessMembers<ITessaro, TTessaro>;
  platform::MemberGuard& memberGuard() { return guarded; }
  dicom::DataSetAccess& dataSetAccess() { return controller_.data().access(); }
  void formChanged(platform::FormProperty) {}
  const char* productName() const { return "Tessaro"; }

  platform::MemberGuard guarded;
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
