/*
 * Passes the viewer control's mouse events to the window's Sorvane1 handlers, keeping only the
 * button and control coordinates; shift and image coordinates are dropped. Every handler returns
 * S_OK whether or not it forwarded anything, and after detach nothing is forwarded.
 */
#include "workstation/ui/sorvane_events.h"

#include "workstation/ui/velmora_report_form.h"

namespace velmora::workstation {

platform::HRESULT SorvaneEvents::OnMouseDown(std::int32_t Button, std::int32_t, std::int32_t X,
                                             std::int32_t Y, std::int32_t, std::int32_t) {
  if (form_) form_->Sorvane1MouseDown(Button, X, Y);
  return platform::S_OK;
}

platform::HRESULT SorvaneEvents::OnMouseMove(std::int32_t, std::int32_t X, std::int32_t Y,
                                             std::int32_t, std::int32_t, std::int32_t) {
  if (form_) form_->Sorvane1MouseMove(X, Y);
  return platform::S_OK;
}

platform::HRESULT SorvaneEvents::OnMouseUp(std::int32_t* Button, std::int32_t*, std::int32_t*,
                                           std::int32_t*, std::int32_t, std::int32_t) {
  // Button arrives as a pointer here; a null one is not forwarded.
  if (form_ && Button) form_->Sorvane1MouseUp(*Button);
  return platform::S_OK;
}

}  // namespace velmora::workstation
