#include "control/ttessaro.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

#include "core/desktop_services.h"
#include "qt/about_box.h"
#include "core/gbk_text.h"
#include "core/message_sink.h"
#include "ul/comm_fun.h"

namespace velmora::network {

using platform::E_FAIL;
using platform::E_NOTIMPL;
using platform::E_POINTER;
using platform::S_OK;

namespace {

// The bytes of a byte array (or integer array, low 8 bits each); an error for anything else.
std::vector<std::uint8_t> arrayBytes(const Variant& v) {
  if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&v)) return *bytes;
  if (const auto* ints = std::get_if<std::vector<std::int32_t>>(&v)) {
    std::vector<std::uint8_t> out(ints->size());
    std::transform(ints->begin(), ints->end(), out.begin(),
                   [](std::int32_t i) { return static_cast<std::uint8_t>(i); });
    return out;
  }
  throw std::invalid_argument("not an array");
}

Variant fromAccessValue(const dicom::AccessValue& v) {
  return std::visit(
      [](const auto& x) -> Variant {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          return VariantNull{};
        else
          return x;
      },
      v);
}

std::filesystem::path pathOf(const wstr& name) {
  return std::filesystem::path(platform::utf16ToUtf8(name, platform::TextErrorMode::Replace));
}

// The access members write a header only when they reach an element; the VR's sentinel tells.
constexpr char16_t kUnwritten[] = u"\uFFFF";

struct HeaderOut {
  i32 Tag = 0;
  wstr VR = kUnwritten;
  i32 VL = 0;
  i32 ElemLevel = 0;

  void put(Variant* tag, Variant* vr, Variant* vl, Variant* level) const {
    if (VR == kUnwritten) return;
    if (tag) *tag = Tag;
    *vr = VR;
    *vl = VL;
    *level = ElemLevel;
  }
};

}  // namespace

IUnknown* createTessaro() { return static_cast<ITessaro*>(new TTessaro); }
IUnknown* createDicomMsg() { return static_cast<IDicomMsg*>(new TDicomMsg); }

// ---- creation and destruction ---------------------------------------------------------------

TTessaro::TTessaro() {
  if (!QApplication::instance()) throw std::runtime_error("the network control needs a QApplication");
  controller_.data().setMessageHandler([this](const std::string& text) { showMessage(text); });
  scuPort_.attach(&controller_.scu());
  scpPort_.attach(&controller_.scp());
  widget_ = new TessaroWidget(this);
}

TTessaro::~TTessaro() {
  if (EventSink) EventSink->OnDestroy();
  if (widget_) {
    widget_->detachClient();
    delete widget_.data();
  }
  if (EventSink) std::exchange(EventSink, nullptr)->Release();
}

HRESULT TTessaro::CreateWidget(QWidget* parent, QWidget** widget) {
  if (!widget) return E_POINTER;
  *widget = nullptr;
  if (!widget_) return platform::E_UNEXPECTED;
  widget_->setParent(parent);
  *widget = widget_.data();
  return S_OK;
}

HRESULT TTessaro::SetEventSink(ITessaroEvents* sink) {
  if (sink) sink->AddRef();
  if (EventSink) EventSink->Release();
  EventSink = sink;
  return S_OK;
}

void TTessaro::showMessage(const std::string& text) {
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
  i16 k = static_cast<i16>(key & 0xFF);
  EventSink->OnKeyPress(&k);
  key = static_cast<i16>(k & 0xFF);
}
void TTessaro::widgetActivated(bool active) {
  Active = active;
  if (EventSink) active ? EventSink->OnActivate() : EventSink->OnDeactivate();
}

// ---- form properties --------------------------------------------------------------------------

#define VELMORA_PROPERTY(Name, Type, field)    \
  HRESULT TTessaro::get_##Name(Type* Value) {  \
    if (!Value) return E_POINTER;              \
    *Value = field;                            \
    return S_OK;                               \
  }                                            \
  HRESULT TTessaro::put_##Name(Type Value) {   \
    field = Value;                             \
    return S_OK;                               \
  }

VELMORA_PROPERTY(AutoScroll, bool, AutoScroll)
VELMORA_PROPERTY(AutoSize, bool, AutoSize)
VELMORA_PROPERTY(AxBorderStyle, TxActiveFormBorderStyle, AxBorderStyle)
VELMORA_PROPERTY(KeyPreview, bool, KeyPreview)
VELMORA_PROPERTY(PixelsPerInch, i32, PixelsPerInch)
VELMORA_PROPERTY(PrintScale, TxPrintScale, PrintScale)
VELMORA_PROPERTY(Scaled, bool, Scaled)
VELMORA_PROPERTY(DropTarget, bool, DropTarget)
VELMORA_PROPERTY(DoubleBuffered, bool, DoubleBuffered)
VELMORA_PROPERTY(Cursor, i16, Cursor)
#undef VELMORA_PROPERTY

HRESULT TTessaro::get_Visible(bool* Value) {
  if (!Value) return E_POINTER;
  *Value = widget_ && !widget_->isHidden();
  return S_OK;
}
HRESULT TTessaro::put_Visible(bool Value) {
  if (widget_) widget_->setVisible(Value);
  return S_OK;
}
HRESULT TTessaro::get_Caption(wstr* Value) {
  if (!Value) return E_POINTER;
  *Value = Caption;
  return S_OK;
}
HRESULT TTessaro::put_Caption(const wstr& Value) {
  Caption = Value;
  return S_OK;
}
HRESULT TTessaro::get_Color(OLE_COLOR* Value) {
  if (!Value) return E_POINTER;
  *Value = Color;
  return S_OK;
}
HRESULT TTessaro::put_Color(OLE_COLOR Value) {
  Color = Value;
  return S_OK;
}
HRESULT TTessaro::get_Font(OleFont* Value) {
  if (!Value) return E_POINTER;
  *Value = Font;
  return S_OK;
}
HRESULT TTessaro::put_Font(const OleFont& Value) {
  Font = Value;
  return S_OK;
}
HRESULT TTessaro::putref_Font(const OleFont& Value) { return put_Font(Value); }
HRESULT TTessaro::get_Active(bool* Value) {
  if (!Value) return E_POINTER;
  *Value = Active;
  return S_OK;
}
HRESULT TTessaro::get_HelpFile(wstr* Value) {
  if (!Value) return E_POINTER;
  *Value = HelpFile;
  return S_OK;
}
HRESULT TTessaro::put_HelpFile(const wstr& Value) {
  HelpFile = Value;
  return S_OK;
}
HRESULT TTessaro::get_VisibleDockClientCount(i32* Value) {
  if (!Value) return E_POINTER;
  *Value = 0;
  return S_OK;
}
HRESULT TTessaro::get_Enabled(bool* Value) {
  if (!Value) return E_POINTER;
  *Value = widget_ && widget_->isEnabled();
  return S_OK;
}
HRESULT TTessaro::put_Enabled(bool Value) {
  if (widget_) widget_->setEnabled(Value);
  return S_OK;
}

// ---- the about box and the message object -------------------------------------------------

HRESULT TTessaro::AboutBox() {
  platform::showAboutBox(platform::aboutBoxSettings(QStringLiteral("Tessaro")), widget_.data());
  return S_OK;
}

HRESULT TTessaro::CreateDicomMsg(i32, IDicomMsg** res) {
  if (!res) return E_POINTER;
  *res = new TDicomMsg;
  return S_OK;
}

// ---- associations -----------------------------------------------------------------------------

HRESULT TTessaro::BeginAssoSCU(const wstr& MyAETitle, i32 IPPort, i32 SCUType,
                               const wstr& Hostname, const wstr& CalledAETitle,
                               const wstr& ImpleClassUID, const wstr& ImpleVersionName,
                               i32 MaxPDULen, i32 ARTIMTimeout, i32 ReadTimeout, i32 WriteTimeout,
                               i32* res) {
  if (!res) return E_POINTER;
  ScuSettings settings;
  settings.host = WideToBytes(Hostname);
  settings.port = static_cast<uint16_t>(IPPort);
  settings.calledAETitle = WideToBytes(CalledAETitle);
  settings.impleClassUid = WideToBytes(ImpleClassUID);
  settings.impleVersionName = WideToBytes(ImpleVersionName);
  settings.maxPduLength = static_cast<uint32_t>(MaxPDULen);
  settings.artimTimeout = ARTIMTimeout;
  settings.readTimeout = ReadTimeout;
  settings.writeTimeout = WriteTimeout;
  *res = controller_.scu().BeginAssoSCU(WideToBytes(MyAETitle), SCUType, settings);
  return S_OK;
}

HRESULT TTessaro::BeginAssoSCP(const wstr& MyAETitle, i32 IPPort, i32 SCPType,
                               const Variant& AcceptAETitle, const wstr& ImpleClassUID,
                               const wstr& ImpleVersionName, i32 MaxPDULen, i32 ARTIMTimeout,
                               i32 ReadTimeout, i32 WriteTimeout, i32* res) {
  if (!res) return E_POINTER;
  *res = -1;
  const auto* titles = std::get_if<std::vector<std::u16string>>(&AcceptAETitle);
  if (!titles) {
    controller_.scp().SCPAbort();
    controller_.uidTable().setOwnAeTitle(WideToBytes(MyAETitle));
    return platform::E_INVALIDARG;  // not an array of strings
  }
  ScpSettings settings;
  for (const std::u16string& title : *titles) settings.acceptAETitles.push_back(WideToBytes(title));
  settings.impleClassUid = WideToBytes(ImpleClassUID);
  settings.impleVersionName = WideToBytes(ImpleVersionName);
  settings.maxPduLength = static_cast<uint32_t>(MaxPDULen);
  settings.artimTimeout = ARTIMTimeout;
  settings.readTimeout = ReadTimeout;
  settings.writeTimeout = WriteTimeout;
  *res = controller_.scp().BeginAssoSCP(WideToBytes(MyAETitle), static_cast<uint16_t>(IPPort),
                                        SCPType, settings);
  return S_OK;
}

HRESULT TTessaro::SendDicomMessage(i32 DcmMessageType, i32* res) {
  if (!res) return E_POINTER;
  *res = controller_.scu().SendDicomMessage(DcmMessageType);
  return S_OK;
}

HRESULT TTessaro::DicomRelease(i32* res) {
  if (!res) return E_POINTER;
  *res = controller_.scu().DicomRelease();
  return S_OK;
}

HRESULT TTessaro::SCPAbort() {
  controller_.scp().SCPAbort();
  return S_OK;
}

// ---- events of the associations ---------------------------------------------------------------

void TTessaro::handle(const std::function<void()>& handler) {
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
  if (!res) return E_POINTER;
  *res = controller_.LoadDicomFile(pathOf(FileName));
  return S_OK;
}

HRESULT TTessaro::LoadDicomFileDialog(i32* res) {
  if (!res) return E_POINTER;
  *res = -1;
  if (std::optional<std::string> name = platform::fileDialogs().getOpenFileName({}))
    *res = controller_.LoadDicomFile(std::filesystem::path(*name));
  return S_OK;
}

HRESULT TTessaro::SaveDicomFile(const wstr& FileName, i32* res) {
  if (!res) return E_POINTER;
  *res = controller_.SaveDicomFile(pathOf(FileName));
  return S_OK;
}

// ---- data set access --------------------------------------------------------------------------

HRESULT TTessaro::DataSetExist(Variant* res) {
  if (!res) return E_POINTER;
  *res = controller_.data().access().DataSetExist();
  return S_OK;
}

HRESULT TTessaro::GetElemNum(Variant* ElemNum) {
  if (!ElemNum) return E_POINTER;
  *ElemNum = controller_.data().access().GetElemNum();
  return S_OK;
}

#define VELMORA_WALK(member)                                                                 \
  HRESULT TTessaro::member(Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel,       \
                           i32 MoveMode, i32* ElemIndex) {                                   \
    if (!Tag || !VR || !VL || !ElemLevel || !ElemIndex) return E_POINTER;                    \
    try {                                                                                    \
      HeaderOut h;                                                                           \
      *ElemIndex = controller_.data().access().member(h.Tag, h.VR, h.VL, h.ElemLevel, MoveMode); \
      h.put(Tag, VR, VL, ElemLevel);                                                         \
    } catch (const std::exception&) {                                                        \
      return E_FAIL;                                                                         \
    }                                                                                        \
    return S_OK;                                                                             \
  }

VELMORA_WALK(FirstElem)
VELMORA_WALK(NextElem)
VELMORA_WALK(PrevElem)
VELMORA_WALK(LastElem)
#undef VELMORA_WALK

HRESULT TTessaro::GetNowElemInfo(Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel,
                                 i32* ElemIndex) {
  if (!Tag || !VR || !VL || !ElemLevel || !ElemIndex) return E_POINTER;
  try {
    HeaderOut h;
    *ElemIndex = controller_.data().access().GetNowElemInfo(h.Tag, h.VR, h.VL, h.ElemLevel);
    h.put(Tag, VR, VL, ElemLevel);
  } catch (const std::exception&) {
    return E_FAIL;
  }
  return S_OK;
}

HRESULT TTessaro::FindByTag(i32 Tag, Variant* VR, Variant* VL, Variant* ElemLevel, i32 MoveMode,
                            i32* ElemIndex) {
  if (!VR || !VL || !ElemLevel || !ElemIndex) return E_POINTER;
  try {
    HeaderOut h;
    *ElemIndex = controller_.data().access().FindByTag(Tag, h.VR, h.VL, h.ElemLevel, MoveMode);
    h.put(nullptr, VR, VL, ElemLevel);
  } catch (const std::exception&) {
    return E_FAIL;
  }
  return S_OK;
}

HRESULT TTessaro::GetNowData(Variant* VF, Variant* TranSyn, i32* ReadLong) {
  if (!VF || !TranSyn || !ReadLong) return E_POINTER;
  try {
    std::vector<std::uint8_t> bytes;
    auto* ints = std::get_if<std::vector<std::int32_t>>(VF);
    if (auto* array = std::get_if<std::vector<std::uint8_t>>(VF))
      bytes = *array;
    else if (ints)
      bytes.resize(ints->size());
    else {
      *ReadLong = -1;  // the caller's value is not an array
      return S_OK;
    }
    std::u16string uid;
    i32 read = *ReadLong;
    if (controller_.data().GetNowData(bytes, uid, read)) {
      *TranSyn = uid;
      if (ints)
        std::copy_n(bytes.begin(), read, ints->begin());
      else
        *VF = std::move(bytes);
    }
    *ReadLong = read;
  } catch (const std::exception&) {
    *ReadLong = -1;
  }
  return S_OK;
}

HRESULT TTessaro::GetNowDataAsString(wstr* VF, i32* ReadLong) {
  if (!VF || !ReadLong) return E_POINTER;
  try {
    std::u16string text;
    *ReadLong = controller_.data().access().GetNowDataAsString(text);
    if (*ReadLong >= 0) *VF = std::move(text);
  } catch (const std::exception&) {
    return E_FAIL;
  }
  return S_OK;
}

HRESULT TTessaro::GetNowDataAs(i32 IndexOfVM, i32* VM, Variant* VF, i32* res) {
  if (!VM || !VF || !res) return E_POINTER;
  try {
    dicom::AccessValue value;
    *res = controller_.data().access().GetNowDataAs(IndexOfVM, *VM, value);
    if (*res > 0) *VF = fromAccessValue(value);
  } catch (const std::exception&) {
    return E_FAIL;
  }
  return S_OK;
}

HRESULT TTessaro::MakeTag(i32* GroupNum, i32* ElementNum, i32* Tag) {
  if (!GroupNum || !ElementNum || !Tag) return E_POINTER;
  *Tag = dicom::DataSetAccess::MakeTag(*GroupNum, *ElementNum);
  return S_OK;
}

HRESULT TTessaro::MakeGroupTag(i32* TagNum, i16* GroupNum) {
  if (!TagNum || !GroupNum) return E_POINTER;
  *GroupNum = dicom::DataSetAccess::MakeGroupTag(*TagNum);
  return S_OK;
}

HRESULT TTessaro::MakeElementTag(i32* TagNum, i16* ElementNum) {
  if (!TagNum || !ElementNum) return E_POINTER;
  *ElementNum = dicom::DataSetAccess::MakeElementTag(*TagNum);
  return S_OK;
}

HRESULT TTessaro::FindMetaElem(i32 Tag, Variant* VR, Variant* VL, i32* ReadLong) {
  if (!VR || !VL || !ReadLong) return E_POINTER;
  std::u16string vr;
  i32 vl = -1;
  *ReadLong = controller_.data().access().FindMetaElem(Tag, vr, vl);
  *VR = vr;
  *VL = vl;
  return S_OK;
}

HRESULT TTessaro::GetNowMetaElem(Variant* VF, i32* ReadLong) {
  if (!VF || !ReadLong) return E_POINTER;
  auto* array = std::get_if<std::vector<std::uint8_t>>(VF);
  if (!array) return platform::E_INVALIDARG;
  try {
    *ReadLong = controller_.data().access().GetNowMetaElem(*array);
  } catch (const std::exception&) {
    return E_FAIL;
  }
  return S_OK;
}

HRESULT TTessaro::SetMetaElem(i32 Tag, const Variant& VF, i32 VL, Variant* succeed) {
  if (!succeed) return E_POINTER;
  try {
    if (!controller_.data().access().SetMetaElem(Tag, arrayBytes(VF), VL)) return E_FAIL;
  } catch (const std::exception&) {
    return E_FAIL;
  }
  *succeed = true;
  return S_OK;
}

HRESULT TTessaro::RemoveNowElem(Variant* succeed) {
  if (!succeed) return E_POINTER;
  try {
    *succeed = controller_.data().access().RemoveNowElem();
  } catch (const std::exception&) {
    return E_FAIL;
  }
  return S_OK;
}

HRESULT TTessaro::InsertElem(i32 Tag, const wstr& VR, i32 VL, const Variant& VF, Variant* res) {
  if (!res) return E_POINTER;
  *res = false;
  try {
    std::vector<std::uint8_t> bytes;
    if (!std::holds_alternative<std::monostate>(VF)) bytes = arrayBytes(VF);
    *res = controller_.data().access().InsertElem(Tag, VR, VL, bytes);
  } catch (const std::exception&) {
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace velmora::network
