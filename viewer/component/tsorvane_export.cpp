// Members of the image export: BMP, JPEG and raw files (still to come).
#include "viewer/component/tsorvane.h"

namespace velmora::viewer {

using platform::E_NOTIMPL;

HRESULT TSorvane::SaveAsBmp(const wstr&, bool, i32*) { return E_NOTIMPL; }
HRESULT TSorvane::SaveAsBmpDialog(bool, i32*) { return E_NOTIMPL; }
HRESULT TSorvane::SaveImageAs(const wstr&, i32, i32, i32*) { return E_NOTIMPL; }
HRESULT TSorvane::SaveAsJpeg(const wstr&, i32, bool, i32*) { return E_NOTIMPL; }

}  // namespace velmora::viewer
