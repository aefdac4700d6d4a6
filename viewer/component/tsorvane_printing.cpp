// Members of printing from the viewer (still to come).
#include "viewer/component/tsorvane.h"

namespace velmora::viewer {

using platform::E_NOTIMPL;

HRESULT TSorvane::PrintImage(double, double, double, double, bool, i32*) { return E_NOTIMPL; }
HRESULT TSorvane::PrintBeginDoc() { return E_NOTIMPL; }
HRESULT TSorvane::PrintEndDoc() { return E_NOTIMPL; }
HRESULT TSorvane::PrintNewPage() { return E_NOTIMPL; }

}  // namespace velmora::viewer
