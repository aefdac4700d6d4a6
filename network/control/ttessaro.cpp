/*
 * Implements the network control's automation members. Each one converts wide strings and
 * variants, runs its controller call inside the member guard, and maps the 0/-1 result into res
 * and the HRESULT. Controller and window events reach the host's sink only when one is set. Socket
 * and timer handlers run through handle, which sets inHandler_. While it is set, message boxes
 * from the data set are queued onto the event loop instead of being shown inside the handler.
 */
#include "control/ttessaro.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

#include "control/provider_settings.h"
#include "core/desktop_services.h"
#include "core/gbk_text.h"
#include "core/message_sink.h"
#include "ul/comm_fun.h"

namespace velmora::network {

using platform::E_FAIL;
using platform::E_NOTIMPL;
using platform::E_POINTER;
using platform::FAILED;
using platform::S_OK;

namespace {

// The bytes of a byte array (or integer array, low 8 bits each); an error for anything else.
std::vector<std::uint8_t> arrayBytes(const Variant& v) {
  // Throws for anything other than the arrays that variantBytes accepts.
  std::optional<std::vector<std::uint8_t>> bytes = dicom::variantBytes(v);
  if (!bytes) throw std::invalid_argument("not an array");
  return std::move(*bytes);
}

std::filesystem::path pathOf(const wstr& name) {
  // Invalid UTF-16 in the name is replaced rather than failing, so the path may not match the name
  // exactly.
  return std::filesystem::path(platform::utf16ToUtf8(name, platform::TextErrorMode::Replace));
}

}  // namespace

// The cast to ITessaro picks one IUnknown among the object's several interface bases.
IUnknown* createTessaro() { return static_cast<ITessaro*>(new TTessaro); }
IUnknown* createDicomMsg() { return static_cast<IDicomMsg*>(new TDicomMsg); }

// ---- creation and destruction ---------------------------------------------------------------

TTessaro::TTessaro() {
  // Widgets cannot be created without an application object, so construction fails here by
  // throwing.
  if (!QApplication::instance())
    throw std::runtime_error("the network control needs a QApplication");
  // Data set messages go through showMessage so they are deferred while a handler runs.
  controller_.data().setMessageHandler([this](const std::string& text) { showMessage(text); });
  // Attached after controller_ exists, because controller_ was built with references to these
  // ports.
  scuPort_.attach(&controller_.scu());
  scpPort_.attach(&controller_.scp());
  // Held through a QPointer, so if a parent deletes the widget later, widget_ reads null.
  widget_ = new TessaroWidget(this);
}

TTessaro::~TTessaro() {
  // The sink hears of destruction while the widget still exists.
  if (EventSink) EventSink->OnDestroy();
  if (widget_) {
    // Detached first so that events raised while the widget is torn down do not call back into
    // this object.
    widget_->detachClient();
    delete widget_.data();
  }
  // The sink is cleared before its Release, so nothing reached from that call sees the old
  // pointer.
  if (EventSink) std::exchange(EventSink, nullptr)->Release();
}

HRESULT TTessaro::CreateWidget(QWidget* parent, QWidget** widget) {
  return platform::lendOwnWidget(widget_.data(), parent, widget);
}

HRESULT TTessaro::SetEventSink(ITessaroEvents* sink) {
  // Taking the new reference before dropping the old one keeps the sink alive when the same sink
  // is set again.
  if (sink) sink->AddRef();
  if (EventSink) EventSink->Release();
  EventSink = sink;
  return S_OK;
}

void TTessaro::showMessage(const std::string& text) {
  // Outside a handler, the message is shown at once. Inside one, a zero-delay timer tied to the
  // widget shows it after control returns to the event loop.
  if (!inHandler_) return platform::showMessage(text);
  QTimer::singleShot(0, widget_.data(), [text] { platform::showMessage(text); });
}

// ---- window events ----------------------------------------------------------------------------

void TTessaro::widgetPainted() {
  if (EventSink) EventSink->OnPaint();
}
void TTessaro::widgetClick() {
  if (EventSink) EventSink->OnClick();
}
void TTessaro::widgetDblClick() {
  if (EventSink) EventSink->OnDblClick();
}
void TTessaro::widgetKeyPress(std::int16_t& key) {
  if (!EventSink) return;
  // Only low bytes cross in either direction. A key of 0x141 reaches the sink as 0x41, and the
  // sink's answer is cut the same way.
  i16 k = static_cast<i16>(key & 0xFF);
  EventSink->OnKeyPress(&k);
  key = static_cast<i16>(k & 0xFF);
}
void TTessaro::widgetActivated(bool active) {
  // Active is updated before the sink is told, so a handler that reads the form sees the new
  // state.
  form_.Active = active;
  if (EventSink) active ? EventSink->OnActivate() : EventSink->OnDeactivate();
}

// ---- the message object ------------------------------------------------------------------------

HRESULT TTessaro::CreateDicomMsg(i32, IDicomMsg** res) {
  if (!res) return E_POINTER;
  *res = nullptr;
  return guarded([&] { *res = new TDicomMsg; });
}

// ---- associations -----------------------------------------------------------------------------

HRESULT TTessaro::BeginAssoSCU(const wstr& MyAETitle, i32 IPPort, i32 SCUType, const wstr& Hostname,
                               const wstr& CalledAETitle, const wstr& ImpleClassUID,
                               const wstr& ImpleVersionName, i32 MaxPDULen, i32 ARTIMTimeout,
                               i32 ReadTimeout, i32 WriteTimeout, i32* res) {
  return guarded(res, [&] {
    ScuSettings settings;
    settings.host = WideToBytes(Hostname);
    // Cut to 16 bits, so 70000 becomes 4464.
    settings.port = static_cast<uint16_t>(IPPort);
    settings.calledAETitle = WideToBytes(CalledAETitle);
    settings.impleClassUid = WideToBytes(ImpleClassUID);
    settings.impleVersionName = WideToBytes(ImpleVersionName);
    settings.maxPduLength = static_cast<uint32_t>(MaxPDULen);
    settings.artimTimeout = ARTIMTimeout;
    settings.readTimeout = ReadTimeout;
    settings.writeTimeout = WriteTimeout;
    return controller_.scu().BeginAssoSCU(WideToBytes(MyAETitle), SCUType, settings);
  });
}

HRESULT TTessaro::BeginAssoSCP(const wstr& MyAETitle, i32 IPPort, i32 SCPType,
                               const Variant& AcceptAETitle, const wstr& ImpleClassUID,
                               const wstr& ImpleVersionName, i32 MaxPDULen, i32 ARTIMTimeout,
                               i32 ReadTimeout, i32 WriteTimeout, i32* res) {
  if (!res) return E_POINTER;
  const auto* titles = std::get_if<std::vector<std::u16string>>(&AcceptAETitle);
  // Even without a string array, the provider is aborted and the own AE title is stored. Then res
  // is -1, and the HRESULT is the guard's failure if those steps failed, E_INVALIDARG otherwise.
  if (!titles) {
    *res = -1;
    const HRESULT hr = guarded([&] {
      controller_.scp().SCPAbort();
      controller_.uidTable().setOwnAeTitle(WideToBytes(MyAETitle));
    });
    return FAILED(hr) ? hr : platform::E_INVALIDARG;  // not an array of strings
  }
  return guarded(res, [&] {
    ScpSettings settings;
    for (const std::u16string& title : *titles)
      settings.acceptAETitles.push_back(WideToBytes(title));
    settings.impleClassUid = WideToBytes(ImpleClassUID);
    settings.impleVersionName = WideToBytes(ImpleVersionName);
    settings.maxPduLength = static_cast<uint32_t>(MaxPDULen);
    settings.artimTimeout = ARTIMTimeout;
    settings.readTimeout = ReadTimeout;
    settings.writeTimeout = WriteTimeout;
    // The registry cap is read again on each call, so a changed setting applies from the next
    // listen.
    controller_.scp().setMaxMessageBytes(providerMaxMessageBytes());
    return controller_.scp().BeginAssoSCP(WideToBytes(MyAETitle), static_cast<uint16_t>(IPPort),
                                          SCPType, settings);
  });
}

HRESULT TTessaro::SendDicomMessage(i32 DcmMessageType, i32* res) {
  return guarded(res, [&] { return controller_.scu().SendDicomMessage(DcmMessageType); });
}

HRESULT TTessaro::DicomRelease(i32* res) {
  return guarded(res, [&] { return controller_.scu().DicomRelease(); });
}

HRESULT TTessaro::SCPAbort() {
  return guarded([&] { controller_.scp().SCPAbort(); });
}

// ---- events of the associations ---------------------------------------------------------------

void TTessaro::handle(const std::function<void()>& handler) {
  // The outer flag is restored rather than cleared, so nested handlers keep messages queued until
  // the outermost one returns.
  const bool outer = inHandler_;
  inHandler_ = true;
  handler();
  inHandler_ = outer;
}

void TTessaro::OnSCUSendMessage() {
  if (EventSink) EventSink->OnSCUSendMessage();
}
void TTessaro::OnSCUReceiveMessage(i32 MessageType, i32 Status) {
  if (EventSink) EventSink->OnSCUReceiveMessage(MessageType, Status);
}
void TTessaro::OnError(i32 ErrorCode) {
  if (EventSink) EventSink->OnError(ErrorCode);
}
void TTessaro::OnSCPBeginAsso() {
  if (EventSink) EventSink->OnSCPBeginAsso();
}
void TTessaro::OnSCPEndAsso() {
  if (EventSink) EventSink->OnSCPEndAsso();
}
void TTessaro::OnSCPReceiveMessage(i32 MessageType, i32& Status) {
  // Status is passed by reference: the host's value is read back when the sink returns.
  if (EventSink) EventSink->OnSCPReceiveMessage(MessageType, &Status);
}

// ---- loading and saving -----------------------------------------------------------------------

HRESULT TTessaro::LoadDicomFile(const wstr& FileName, i32* res) {
  return guarded(res, [&] { return controller_.LoadDicomFile(pathOf(FileName)); });
}

HRESULT TTessaro::LoadDicomFileDialog(i32* res) {
  return guarded(res, [&] {
    std::optional<std::string> name = platform::fileDialogs().getOpenFileName({});
    // A cancelled dialog gives no name, so the call returns -1 and leaves the data set as it was.
    return name ? controller_.LoadDicomFile(std::filesystem::path(*name)) : -1;
  });
}

HRESULT TTessaro::SaveDicomFile(const wstr& FileName, i32* res) {
  return guarded(res, [&] { return controller_.SaveDicomFile(pathOf(FileName)); });
}

// ---- data set access --------------------------------------------------------------------------

HRESULT TTessaro::GetNowData(Variant* VF, Variant* TranSyn, i32* ReadLong) {
  if (!VF || !TranSyn || !ReadLong) return E_POINTER;
  // ReadLong reads -1 unless the guarded work completes. When the array is too small, the data set
  // leaves read as it was, so the caller's own value comes back.
  const i32 asked = *ReadLong;
  *ReadLong = -1;
  return guarded([&] {
    std::vector<std::uint8_t> bytes;
    // An integer array gets a byte buffer of the same count. After a read, each value byte is
    // widened into one integer, and the variant keeps its integer type.
    auto* ints = std::get_if<std::vector<std::int32_t>>(VF);
    if (auto* array = std::get_if<std::vector<std::uint8_t>>(VF))
      bytes = *array;
    else if (ints)
      bytes.resize(ints->size());
    else
      return;  // the caller's value is not an array: -1
    std::u16string uid;
    i32 read = asked;
    // The buffer must exceed the element's length by one, so a 10-byte array reads values of up to
    // 9 bytes.
    if (controller_.data().GetNowData(bytes, uid, read)) {
      *TranSyn = uid;
      if (ints)
        std::copy_n(bytes.begin(), read, ints->begin());
      else
        *VF = std::move(bytes);
    }
    *ReadLong = read;
  });
}

HRESULT TTessaro::FindMetaElem(i32 Tag, Variant* VR, Variant* VL, i32* ReadLong) {
  if (!VR || !VL || !ReadLong) return E_POINTER;
  return guarded([&] {
    std::u16string vr;
    // Starts at -1 and is returned unchanged if FindMetaElem does not set it.
    i32 vl = -1;
    *ReadLong = controller_.data().access().FindMetaElem(Tag, vr, vl);
    *VR = vr;
    *VL = vl;
  });
}

HRESULT TTessaro::SetMetaElem(i32 Tag, const Variant& VF, i32 VL, Variant* succeed) {
  if (!succeed) return E_POINTER;
  // A false result maps to E_FAIL. succeed is written only on success, and only as true.
  bool done = false;
  const HRESULT hr =
      guarded([&] { done = controller_.data().access().SetMetaElem(Tag, arrayBytes(VF), VL); });
  if (FAILED(hr)) return hr;
  if (!done) return E_FAIL;
  *succeed = true;
  return S_OK;
}

}  // namespace velmora::network
