#pragma once
// The control's window: one widget covering the client area (the paint box) that shows the
// persistent drawing surface (paint_surface.h). PaintBox1Paint() has the controller's view
// composed onto the surface at the next paint; anything may draw on the surface in between and
// call its show(). Qt events are handed to the client as the plain values of the control's
// events.

#include <QImage>
#include <QWidget>
#include <cstdint>

#include "viewer/widget/paint_surface.h"

namespace velmora::viewer {

// Mouse buttons as the events encode them: 1 left, 2 right, 3 middle, 0 another.
int eventButtonOf(Qt::MouseButton button);
// 1 when of Shift, Alt and Ctrl only Shift is down, 2 only Alt, 3 only Ctrl, else 0.
int eventShiftOf(Qt::KeyboardModifiers modifiers);

class SorvaneWidgetClient {
 public:
  virtual ~SorvaneWidgetClient() = default;
  virtual void widgetPainted() = 0;
  virtual void widgetResized() = 0;
  virtual void widgetMouseDown(int button, int shift, int x, int y) = 0;
  virtual void widgetMouseMove(int shift, int x, int y) = 0;
  virtual void widgetMouseUp(int button, int shift, int x, int y) = 0;
  virtual void widgetClick() = 0;
  virtual void widgetDblClick() = 0;
  // The key's character code in the low byte; the client may change it.
  virtual void widgetKeyPress(std::int16_t& key) = 0;
  virtual void widgetActivated(bool active) = 0;
};

class SorvaneController;

class SorvaneWidget : public QWidget {
 public:
  explicit SorvaneWidget(SorvaneWidgetClient* client, QWidget* parent = nullptr);
  ~SorvaneWidget() override;

  // The persistent surface, always the size of the client area.
  PaintSurface& paintSurface() { return surface_; }
  QImage& surface() { return surface_.image(); }
  // The view composed at the next paint (without one the control's silver shows).
  void setController(SorvaneController* controller) { controller_ = controller; }
  // Compose the view at the next paint and schedule it.
  void PaintBox1Paint();
  // Stops forwarding events and painting the controller (the control is going away).
  void detachClient() {
    client_ = nullptr;
    controller_ = nullptr;
  }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void fitSurface();

  SorvaneWidgetClient* client_;
  SorvaneController* controller_ = nullptr;
  PaintSurface surface_{this};
  bool composePending_ = true;
  bool pressed_ = false;
};

}  // namespace velmora::viewer
