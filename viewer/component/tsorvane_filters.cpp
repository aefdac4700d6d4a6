// Members of the region analysis, filters and palettes (still to come).
#include "viewer/component/tsorvane.h"

namespace velmora::viewer {

using platform::E_NOTIMPL;

HRESULT TSorvane::GetHistoGram(i32, i32, i32, i32, Variant*, i32, i32, i32*, bool*, i32*) {
  return E_NOTIMPL;
}
HRESULT TSorvane::GetAreaMinMax(i32, i32, i32, i32, i32*, i32*, i32*) { return E_NOTIMPL; }
HRESULT TSorvane::Smooth(i32, i32, i32, i32, i32, i32*) { return E_NOTIMPL; }
HRESULT TSorvane::Sharpen(i32, i32, i32, i32, i32, i32*) { return E_NOTIMPL; }
HRESULT TSorvane::Median(i32, i32, i32, i32, i32, i32, i32*) { return E_NOTIMPL; }
HRESULT TSorvane::SetPseudoColor(i32, i32*) { return E_NOTIMPL; }
HRESULT TSorvane::PaletteSet(bool, const Variant&, const Variant&, const Variant&, i32*) {
  return E_NOTIMPL;
}
HRESULT TSorvane::SelectBalance(i32, i32, i32, i32, i32*) { return E_NOTIMPL; }

}  // namespace velmora::viewer
