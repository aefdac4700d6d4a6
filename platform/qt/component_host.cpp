/*
 * Embeds a control's widget in a zero-margin layout. load keeps the control and widget only after
 * the whole sequence succeeds, and unload detaches the widget and releases the control. The
 * destructor unloads before QWidget deletes its children.
 */
#include "qt/component_host.h"

#include <QVBoxLayout>

namespace velmora::platform {

HRESULT lendOwnWidget(QWidget* own, QWidget* parent, QWidget** widget) {
  if (!widget) return E_POINTER;
  *widget = nullptr;
  if (!own) return E_UNEXPECTED;
  own->setParent(parent);
  *widget = own;
  return S_OK;
}

ComponentHost::ComponentHost(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

ComponentHost::~ComponentHost() { unload(); }

HRESULT ComponentHost::load(const CLSID& clsid) {
  unload();
  ComPtr<IWidgetControl> control;
  HRESULT hr = createInstance(clsid, control);
  if (FAILED(hr)) return hr;
  QWidget* widget = nullptr;
  hr = control->CreateWidget(this, &widget);
  if (FAILED(hr)) return hr;
  // A success code with no widget still counts as failure; the control is released on return.
  if (!widget) return E_POINTER;
  layout()->addWidget(widget);
  widget->show();
  control_ = std::move(control);
  widget_ = widget;
  return S_OK;
}

void ComponentHost::unload() {
  if (widget_) layout()->removeWidget(widget_);
  widget_ = nullptr;
  control_.reset();
}

}  // namespace velmora::platform
