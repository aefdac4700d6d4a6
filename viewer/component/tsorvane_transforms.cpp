// Members of the frame transforms: invert, flips and rotations (still to come).
#include "viewer/component/tsorvane.h"

namespace velmora::viewer {

using platform::E_NOTIMPL;

HRESULT TSorvane::Invert() { return E_NOTIMPL; }
HRESULT TSorvane::FlipH() { return E_NOTIMPL; }
HRESULT TSorvane::FlipV() { return E_NOTIMPL; }
HRESULT TSorvane::CW180() { return E_NOTIMPL; }
HRESULT TSorvane::CW90() { return E_NOTIMPL; }
HRESULT TSorvane::CCW90() { return E_NOTIMPL; }

}  // namespace velmora::viewer
