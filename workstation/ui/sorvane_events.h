/*
 * A COM event sink that holds a plain, unowned pointer to the window. The window creates it once
 * the viewer control has loaded, registers it with the control's event source, and in its
 * destructor unregisters it, detaches it and releases it, in that order. Every event other than
 * the three mouse events is answered with S_OK and otherwise ignored.
 */
#pragma once
// The main window's sink for the viewer control's events: mouse events go to the window's
// handlers, the others are ignored.

#include <QPointer>

#include "com/com_object.h"
#include "viewer/component/isorvane.h"

namespace velmora::workstation {

class TVelmoraReportForm;

class SorvaneEvents final : public platform::ComObject<viewer::ISorvaneEvents> {
 public:
  explicit SorvaneEvents(TVelmoraReportForm* form) : form_(form) {}
  // After this, events that still reach the sink are dropped instead of calling into a window
  // being destroyed; the window calls it before Release.
  void detach() { form_ = nullptr; }

  platform::HRESULT OnActivate() override { return platform::S_OK; }
  platform::HRESULT OnClick() override { return platform::S_OK; }
  platform::HRESULT OnCreate() override { return platform::S_OK; }
  platform::HRESULT OnDblClick() override { return platform::S_OK; }
  platform::HRESULT OnDestroy() override { return platform::S_OK; }
  platform::HRESULT OnDeactivate() override { return platform::S_OK; }
  platform::HRESULT OnKeyPress(std::int16_t*) override { return platform::S_OK; }
  platform::HRESULT OnPaint() override { return platform::S_OK; }
  platform::HRESULT OnMouseDown(std::int32_t Button, std::int32_t Shift, std::int32_t X,
                                std::int32_t Y, std::int32_t ImageX, std::int32_t ImageY) override;
  platform::HRESULT OnMouseMove(std::int32_t Shift, std::int32_t X, std::int32_t Y,
                                std::int32_t ImageX, std::int32_t ImageY,
                                std::int32_t ImageValue) override;
  platform::HRESULT OnMouseUp(std::int32_t* Button, std::int32_t* Shift, std::int32_t* X,
                              std::int32_t* Y, std::int32_t ImageX, std::int32_t ImageY) override;
  platform::HRESULT OnSelectArea(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
    return platform::S_OK;
  }

 private:
  TVelmoraReportForm* form_;
};

}  // namespace velmora::workstation
