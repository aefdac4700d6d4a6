// The standard form properties and the plain properties of the control.
#include "viewer/component/tsorvane.h"
#include "viewer/widget/view_painter.h"

namespace velmora::viewer {

using platform::E_POINTER;
using platform::S_OK;

#define VELMORA_GET(field)      \
  if (!Value) return E_POINTER; \
  *Value = field;               \
  return S_OK

HRESULT TSorvane::get_Visible(bool* Value) { VELMORA_GET(widget_ && !widget_->isHidden()); }
HRESULT TSorvane::put_Visible(bool Value) {
  if (widget_) widget_->setVisible(Value);
  return S_OK;
}
HRESULT TSorvane::get_AutoScroll(bool* Value) { VELMORA_GET(form_.AutoScroll); }
HRESULT TSorvane::put_AutoScroll(bool Value) {
  form_.AutoScroll = Value;
  return S_OK;
}
HRESULT TSorvane::get_AutoSize(bool* Value) { VELMORA_GET(form_.AutoSize); }
HRESULT TSorvane::put_AutoSize(bool Value) {
  form_.AutoSize = Value;
  return S_OK;
}
HRESULT TSorvane::get_AxBorderStyle(TxActiveFormBorderStyle* Value) {
  VELMORA_GET(form_.AxBorderStyle);
}
HRESULT TSorvane::put_AxBorderStyle(TxActiveFormBorderStyle Value) {
  form_.AxBorderStyle = Value;
  return S_OK;
}
HRESULT TSorvane::get_Caption(wstr* Value) {
  VELMORA_GET(widget_ ? widget_->windowTitle().toStdU16String() : std::u16string());
}
HRESULT TSorvane::put_Caption(const wstr& Value) {
  if (widget_) widget_->setWindowTitle(QString::fromStdU16String(Value));
  return S_OK;
}
HRESULT TSorvane::get_Color(OLE_COLOR* Value) { VELMORA_GET(controller_->view.FormColor); }
HRESULT TSorvane::put_Color(OLE_COLOR Value) {
  controller_->view.FormColor = Value & 0x00FFFFFF;
  controller_->PaintBox1Paint();
  return S_OK;
}
HRESULT TSorvane::get_Font(OleFont* Value) { VELMORA_GET(form_.Font); }
HRESULT TSorvane::put_Font(const OleFont& Value) {
  form_.Font = Value;
  if (widget_) {
    QFont font(QString::fromStdU16String(Value.Name));
    if (Value.Height < 0) font.setPixelSize(-Value.Height);
    font.setBold(Value.Bold);
    font.setItalic(Value.Italic);
    font.setUnderline(Value.Underline);
    font.setStrikeOut(Value.Strikethrough);
    widget_->setFont(font);
  }
  ViewState& view = controller_->view;
  view.FontName = Value.Name;
  view.FontHeight = Value.Height;
  view.FontBold = Value.Bold;
  view.FontItalic = Value.Italic;
  controller_->PaintBox1Paint();
  return S_OK;
}
HRESULT TSorvane::putref_Font(const OleFont& Value) { return put_Font(Value); }
HRESULT TSorvane::get_KeyPreview(bool* Value) { VELMORA_GET(form_.KeyPreview); }
HRESULT TSorvane::put_KeyPreview(bool Value) {
  form_.KeyPreview = Value;
  return S_OK;
}
HRESULT TSorvane::get_PixelsPerInch(i32* Value) { VELMORA_GET(form_.PixelsPerInch); }
HRESULT TSorvane::put_PixelsPerInch(i32 Value) {
  form_.PixelsPerInch = Value;
  return S_OK;
}
HRESULT TSorvane::get_PrintScale(TxPrintScale* Value) { VELMORA_GET(form_.PrintScale); }
HRESULT TSorvane::put_PrintScale(TxPrintScale Value) {
  form_.PrintScale = Value;
  return S_OK;
}
HRESULT TSorvane::get_Scaled(bool* Value) { VELMORA_GET(form_.Scaled); }
HRESULT TSorvane::put_Scaled(bool Value) {
  form_.Scaled = Value;
  return S_OK;
}
HRESULT TSorvane::get_Active(bool* Value) { VELMORA_GET(form_.Active); }
HRESULT TSorvane::get_DropTarget(bool* Value) { VELMORA_GET(form_.DropTarget); }
HRESULT TSorvane::put_DropTarget(bool Value) {
  form_.DropTarget = Value;
  return S_OK;
}
HRESULT TSorvane::get_HelpFile(wstr* Value) { VELMORA_GET(form_.HelpFile); }
HRESULT TSorvane::put_HelpFile(const wstr& Value) {
  form_.HelpFile = Value;
  return S_OK;
}
HRESULT TSorvane::get_DoubleBuffered(bool* Value) { VELMORA_GET(form_.DoubleBuffered); }
HRESULT TSorvane::put_DoubleBuffered(bool Value) {
  form_.DoubleBuffered = Value;
  return S_OK;
}
HRESULT TSorvane::get_VisibleDockClientCount(i32* Value) { VELMORA_GET(0); }
HRESULT TSorvane::get_Enabled(bool* Value) { VELMORA_GET(widget_ && widget_->isEnabled()); }
HRESULT TSorvane::put_Enabled(bool Value) {
  if (widget_) widget_->setEnabled(Value);
  return S_OK;
}
HRESULT TSorvane::get_Cursor(i16* Value) { VELMORA_GET(form_.Cursor); }
HRESULT TSorvane::put_Cursor(i16 Value) {
  form_.Cursor = Value;
  controller_->setPaintBoxCursor(Value);
  return S_OK;
}

HRESULT TSorvane::get_ImageType(i32* Value) { VELMORA_GET(controller_->image.ImageKind); }
HRESULT TSorvane::get_ImageWidth(i32* Value) { VELMORA_GET(controller_->image.Fields.Columns); }
HRESULT TSorvane::get_ImageHeight(i32* Value) { VELMORA_GET(controller_->image.Fields.Rows); }
HRESULT TSorvane::get_Index(i32* Value) { VELMORA_GET(static_cast<i32>(controller_->Index)); }
HRESULT TSorvane::put_Index(i32 Value) {
  controller_->Index = static_cast<std::uint32_t>(Value);
  return S_OK;
}
HRESULT TSorvane::get_ImageFrameColor(OLE_COLOR* Value) {
  VELMORA_GET(controller_->view.ImageFrameColor);
}
HRESULT TSorvane::put_ImageFrameColor(OLE_COLOR Value) {
  controller_->view.ImageFrameColor = Value & 0x00FFFFFF;
  // DrawViewBorder at once, over what is shown.
  if (widget_) {
    DrawViewBorder(widget_->surface(), controller_->view.ImageFrameColor,
                   controller_->view.ImageFrameWidth);
    widget_->paintSurface().show();
  }
  return S_OK;
}
HRESULT TSorvane::get_ImageFrameWidth(i32* Value) {
  VELMORA_GET(controller_->view.ImageFrameWidth);
}
HRESULT TSorvane::put_ImageFrameWidth(i32 Value) {
  controller_->view.ImageFrameWidth = Value;
  controller_->PaintBox1Paint();
  return S_OK;
}
HRESULT TSorvane::get_BitsPerpixel(i32* Value) {
  VELMORA_GET(controller_->image.Fields.BitsAllocated * controller_->image.Fields.SamplesPerPixel);
}
HRESULT TSorvane::get_ToolIndex(i32* Value) { VELMORA_GET(controller_->ToolIndex); }

#undef VELMORA_GET

}  // namespace velmora::viewer
