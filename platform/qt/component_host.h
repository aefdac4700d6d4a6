#pragma once
// Hosting a control from an in-process server library in a Qt window. The control object serves
// IWidgetControl and owns its widget; ComponentHost creates the object by class identifier, puts
// the widget into itself and releases the object before its own children go, so the widget (whose
// code lives in the library) is deleted while the library is still loaded.

#include <QWidget>

#include "com/com_client.h"
#include "com/com_types.h"

namespace velmora::platform {

class IWidgetControl : public IUnknown {
 public:
  static constexpr IID kIid{
      0x3C0F6A52, 0x8E1B, 0x4D47, {0xA2, 0x6C, 0x55, 0x19, 0x0B, 0xE4, 0x7D, 0x10}};
  // The control's widget, made a child of `parent` (created on the first call, reparented on
  // later ones). The object keeps owning it and deletes it on its last Release.
  virtual HRESULT CreateWidget(QWidget* parent, QWidget** widget) = 0;

 protected:
  ~IWidgetControl() = default;
};

// CreateWidget of a control that made its widget `own` with itself: `own` becomes a child of
// `parent` and is handed out; E_UNEXPECTED once it is gone.
HRESULT lendOwnWidget(QWidget* own, QWidget* parent, QWidget** widget);

class ComponentHost : public QWidget {
  Q_OBJECT
 public:
  explicit ComponentHost(QWidget* parent = nullptr);
  ~ComponentHost() override;

  // Creates the control and embeds its widget, filling the host. Replaces a loaded control.
  HRESULT load(const CLSID& clsid);
  // Releases the control (its widget goes with it).
  void unload();

  bool isLoaded() const { return static_cast<bool>(control_); }
  QWidget* controlWidget() const { return widget_; }

  // Another interface of the loaded control (ISorvane, ITessaro...).
  template <class I>
  HRESULT query(ComPtr<I>& out) const {
    return control_ ? control_.queryInterface(out) : E_POINTER;
  }

 private:
  ComPtr<IWidgetControl> control_;
  QWidget* widget_ = nullptr;
};

}  // namespace velmora::platform
