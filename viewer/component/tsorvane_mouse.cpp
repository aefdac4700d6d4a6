// Members of the mouse modes, cursors, magnifier and about box.
#include "viewer/component/tsorvane.h"
#include "viewer/core/mouse_modes.h"

namespace velmora::viewer {

HRESULT TSorvane::put_ToolIndex(i32 Value) {
  // Writes go through putToolIndex, while get_ToolIndex reads controller_->ToolIndex directly.
  return guarded([&] { putToolIndex(*controller_, Value); });
}

HRESULT TSorvane::SelectTool(i32 ToolIndex) {
  return guarded([&] { viewer::SelectTool(*controller_, ToolIndex); });
}

HRESULT TSorvane::SetMagnify(double Magnify, i32 Width, i32 Height, OLE_COLOR MagFrameColor) {
  return guarded([&] {
    // The frame color is masked to its low 24 bits, like the other colors.
    viewer::SetMagnify(*controller_, Magnify, Width, Height, MagFrameColor & 0x00FFFFFF);
  });
}

// Each member forwards under guarded, so a throw becomes the COM error.
HRESULT TSorvane::SetCursor(i32 CursorIndex) {
  return guarded([&] { viewer::SetCursor(*controller_, CursorIndex); });
}

}  // namespace velmora::viewer
