#pragma once
// IActiveForm: the standard properties of an active form and its about box, the first members of
// every control's interface (ISorvane, ITessaro derive from it, so these keep their slots 3 to
// 38); IActiveFormEvents: the form's events, first in every events interface. Property members come
// as get_Name / put_Name (/ putref_Name) pairs. platform/qt/ active_form.h implements them once
// over the control's widget.

#include <cstdint>

#include "com/automation_types.h"
#include "com/com_types.h"

namespace velmora::platform {
inline namespace automation {

using platform::GUID;
using platform::HRESULT;
using platform::IUnknown;

// A type library's identifiers share all but their first field: `base` with `data1`.
constexpr GUID sameFamily(const GUID& base, std::uint32_t data1) {
  GUID guid = base;
  guid.Data1 = data1;
  return guid;
}

// OLEMISC_SIMPLEFRAME | OLEMISC_ACTSLIKELABEL: the status bits a form control registers.
inline constexpr std::uint32_t kFormControlMiscStatus = 0x12000;

class IActiveForm : public IUnknown {
 public:
  virtual HRESULT get_Visible(bool* Value) = 0;
  virtual HRESULT put_Visible(bool Value) = 0;
  virtual HRESULT get_AutoScroll(bool* Value) = 0;
  virtual HRESULT put_AutoScroll(bool Value) = 0;
  virtual HRESULT get_AutoSize(bool* Value) = 0;
  virtual HRESULT put_AutoSize(bool Value) = 0;
  virtual HRESULT get_AxBorderStyle(TxActiveFormBorderStyle* Value) = 0;
  virtual HRESULT put_AxBorderStyle(TxActiveFormBorderStyle Value) = 0;
  virtual HRESULT get_Caption(wstr* Value) = 0;
  virtual HRESULT put_Caption(const wstr& Value) = 0;
  virtual HRESULT get_Color(OLE_COLOR* Value) = 0;
  virtual HRESULT put_Color(OLE_COLOR Value) = 0;
  virtual HRESULT get_Font(OleFont* Value) = 0;
  virtual HRESULT put_Font(const OleFont& Value) = 0;
  virtual HRESULT putref_Font(const OleFont& Value) = 0;
  virtual HRESULT get_KeyPreview(bool* Value) = 0;
  virtual HRESULT put_KeyPreview(bool Value) = 0;
  virtual HRESULT get_PixelsPerInch(i32* Value) = 0;
  virtual HRESULT put_PixelsPerInch(i32 Value) = 0;
  virtual HRESULT get_PrintScale(TxPrintScale* Value) = 0;
  virtual HRESULT put_PrintScale(TxPrintScale Value) = 0;
  virtual HRESULT get_Scaled(bool* Value) = 0;
  virtual HRESULT put_Scaled(bool Value) = 0;
  virtual HRESULT get_Active(bool* Value) = 0;
  virtual HRESULT get_DropTarget(bool* Value) = 0;
  virtual HRESULT put_DropTarget(bool Value) = 0;
  virtual HRESULT get_HelpFile(wstr* Value) = 0;
  virtual HRESULT put_HelpFile(const wstr& Value) = 0;
  virtual HRESULT get_DoubleBuffered(bool* Value) = 0;
  virtual HRESULT put_DoubleBuffered(bool Value) = 0;
  virtual HRESULT get_VisibleDockClientCount(i32* Value) = 0;
  virtual HRESULT get_Enabled(bool* Value) = 0;
  virtual HRESULT put_Enabled(bool Value) = 0;
  virtual HRESULT get_Cursor(i16* Value) = 0;
  virtual HRESULT put_Cursor(i16 Value) = 0;

  virtual HRESULT AboutBox() = 0;

 protected:
  ~IActiveForm() = default;
};

// The events of every form, first in every control's events interface (in this slot order).
// Key: the character in the low byte; the sink's value (low byte) goes back to the form.
class IActiveFormEvents : public IUnknown {
 public:
  virtual HRESULT OnActivate() = 0;
  virtual HRESULT OnClick() = 0;
  virtual HRESULT OnCreate() = 0;  // the control's own creation does not fire it
  virtual HRESULT OnDblClick() = 0;
  virtual HRESULT OnDestroy() = 0;
  virtual HRESULT OnDeactivate() = 0;
  virtual HRESULT OnKeyPress(i16* Key) = 0;
  virtual HRESULT OnPaint() = 0;

 protected:
  ~IActiveFormEvents() = default;
};

// The connection a host hands a control its events sink through (nullptr disconnects). The
// control keeps a reference to the sink until it is replaced or the control goes.
template <class Events, GUID Iid>
class IEventSource : public IUnknown {
 public:
  static constexpr GUID kIid = Iid;
  virtual HRESULT SetEventSink(Events* sink) = 0;

 protected:
  ~IEventSource() = default;
};

}  // namespace automation
}  // namespace velmora::platform
