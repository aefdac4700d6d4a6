#pragma once
// IActiveForm: the standard properties of an active form and its about box, the first members of
// every control's interface (ISorvane, ITessaro derive from it, so these keep their slots 3 to
// 38). Property members come as get_Name / put_Name (/ putref_Name) pairs. platform/qt/
// active_form.h implements them once over the control's widget.

#include "com/automation_types.h"
#include "com/com_types.h"

namespace velmora::platform {
inline namespace automation {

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

}  // namespace automation
}  // namespace velmora::platform
