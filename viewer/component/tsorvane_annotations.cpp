// Members of the annotations (still to come).
#include "viewer/component/tsorvane.h"

namespace velmora::viewer {

using platform::E_NOTIMPL;

HRESULT TSorvane::DeleteAllToolObj() { return E_NOTIMPL; }
HRESULT TSorvane::DeleteSelectedToolObj() { return E_NOTIMPL; }
HRESULT TSorvane::SelectAll() { return E_NOTIMPL; }
HRESULT TSorvane::SetAnnoAppear(i32, i32, const wstr&, bool, bool, bool, bool, i32, i32) {
  return E_NOTIMPL;
}

}  // namespace velmora::viewer
