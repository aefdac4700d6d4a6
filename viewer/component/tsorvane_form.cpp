// The control's side of the form properties and its plain properties.
#include "viewer/component/tsorvane.h"
#include "viewer/widget/view_painter.h"

namespace velmora::viewer {

using platform::E_POINTER;
using platform::S_OK;

// The macro forms a whole getter body: a null Value gives E_POINTER, otherwise it stores field and
// returns S_OK. It is undefined at the end of the file.
#define VELMORA_GET(field)      \
  if (!Value) return E_POINTER; \
  *Value = field;               \
  return S_OK

// Color, Font and Cursor of the form reach the view.
void TSorvane::formChanged(platform::FormProperty which) {
  // Color and Font fall through to the repaint at the end. Cursor returns early because only the
  // cursor changes.
  switch (which) {
    case platform::FormProperty::Color:
      // The top byte is masked off both in form_ and in the view. For example, 0x80FF0000 is
      // stored as 0x00FF0000.
      form_.Color &= 0x00FFFFFF;
      controller_->view.FormColor = form_.Color;
      break;
    case platform::FormProperty::Font: {
      const OleFont& Value = form_.Font;
      // widget_ may be null. The view state below is updated either way.
      if (widget_) {
        QFont font(QString::fromStdU16String(Value.Name));
        // Only a negative Height is used as a pixel size: -12 gives 12 pixels. A positive Height
        // leaves the QFont's default size, although the view still receives the raw Height.
        if (Value.Height < 0) font.setPixelSize(-Value.Height);
        font.setBold(Value.Bold);
        font.setItalic(Value.Italic);
        font.setUnderline(Value.Underline);
        font.setStrikeOut(Value.Strikethrough);
        widget_->setFont(font);
      }
      // The view keeps name, height, bold and italic. Underline and strikeout reach only the
      // widget's font.
      ViewState& view = controller_->view;
      view.FontName = Value.Name;
      view.FontHeight = Value.Height;
      view.FontBold = Value.Bold;
      view.FontItalic = Value.Italic;
      break;
    }
    case platform::FormProperty::Cursor:
      controller_->setPaintBoxCursor(form_.Cursor);
      return;
  }
  controller_->PaintBox1Paint();
}

HRESULT TSorvane::get_ImageType(i32* Value) { VELMORA_GET(controller_->image.ImageKind); }
HRESULT TSorvane::get_ImageWidth(i32* Value) { VELMORA_GET(controller_->image.Fields.Columns); }
HRESULT TSorvane::get_ImageHeight(i32* Value) { VELMORA_GET(controller_->image.Fields.Rows); }
// Index is stored as uint32, so put_Index(-1) stores 0xFFFFFFFF and get_Index casts it back to -1.
// No check or repaint is done.
HRESULT TSorvane::get_Index(i32* Value) { VELMORA_GET(static_cast<i32>(controller_->Index)); }
HRESULT TSorvane::put_Index(i32 Value) {
  controller_->Index = static_cast<std::uint32_t>(Value);
  return S_OK;
}
HRESULT TSorvane::get_ImageFrameColor(OLE_COLOR* Value) {
  VELMORA_GET(controller_->view.ImageFrameColor);
}
HRESULT TSorvane::put_ImageFrameColor(OLE_COLOR Value) {
  // Masked to the low 24 bits like the form color.
  controller_->view.ImageFrameColor = Value & 0x00FFFFFF;
  // DrawViewBorder at once, over what is shown.
  if (widget_) {
    DrawViewBorder(widget_->surface(), controller_->view.ImageFrameColor,
                   controller_->view.ImageFrameWidth);
    // Only the border is drawn on the surface, without a full repaint. A width change below does
    // need PaintBox1Paint.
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
  // Bits per pixel is derived as BitsAllocated × SamplesPerPixel, giving 24 for 8-bit RGB and 16
  // for 16-bit gray.
  VELMORA_GET(controller_->image.Fields.BitsAllocated * controller_->image.Fields.SamplesPerPixel);
}
HRESULT TSorvane::get_ToolIndex(i32* Value) { VELMORA_GET(controller_->ToolIndex); }

#undef VELMORA_GET

}  // namespace velmora::viewer
