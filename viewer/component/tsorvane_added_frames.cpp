// Members that make frames from raw pixel data, DIB buffers, BMP files and pictures (still to
// come).
#include "viewer/component/tsorvane.h"

namespace velmora::viewer {

using platform::E_NOTIMPL;

HRESULT TSorvane::AddNewFrameFromRawFile(const wstr&, i32, i32, i32, i32, i32, i32, const Variant&,
                                         i32, i32*) {
  return E_NOTIMPL;
}
HRESULT TSorvane::AddNewFrameFromRawBuff(const std::uint8_t*, std::int64_t, i32, i32, i32, i32, i32,
                                         const Variant&, i32, i32*) {
  return E_NOTIMPL;
}
HRESULT TSorvane::AddNewFrameFromBmpFile(const wstr&, i32, i32*) { return E_NOTIMPL; }
HRESULT TSorvane::LoadDIBBuff(const std::uint8_t*, std::int64_t, i32, i32, i32, i32, bool, i32, i32,
                              i32*) {
  return E_NOTIMPL;
}
HRESULT TSorvane::AddNewFrameFromDIBBuff(const std::uint8_t*, std::int64_t, i32, i32, i32, i32,
                                         bool, i32, i32, i32*) {
  return E_NOTIMPL;
}
HRESULT TSorvane::GetPicture(IUnknown**) { return E_NOTIMPL; }
HRESULT TSorvane::SetPicture(IUnknown*, i32, i32*) { return E_NOTIMPL; }

}  // namespace velmora::viewer
