// Members of the mouse modes, cursors, magnifier and about box (still to come).
#include "viewer/component/tsorvane.h"

namespace velmora::viewer {

using platform::E_NOTIMPL;

HRESULT TSorvane::AboutBox() { return E_NOTIMPL; }
HRESULT TSorvane::put_ToolIndex(i32) { return E_NOTIMPL; }
HRESULT TSorvane::SelectTool(i32) { return E_NOTIMPL; }
HRESULT TSorvane::SetMagnify(double, i32, i32, OLE_COLOR) { return E_NOTIMPL; }
HRESULT TSorvane::SetCursor(i32) { return E_NOTIMPL; }

}  // namespace velmora::viewer
