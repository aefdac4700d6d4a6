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
// Shift, Alt and Ctrl as the controller's key flags (tool_owner.h).
unsigned keyModifiersOf(Qt::KeyboardModifiers modifiers);

class SorvaneWidgetClient {
 public:
  virtual ~SorvaneWidgetClient() = default;
  virtual void widgetPainted() = 0;
  virtual void widgetResized() = 0;
  // `keys`: the keys held, as keyModifiersOf gives them.
  virtual void widgetMouseDown(int button, unsigned keys, int x, int y) = 0;
  virtual void widgetMouseMove(unsigned keys, int x, int y, bool leftHeld) = 0;
  virtual void widgetMouseUp(int button, unsigned keys, int x, int y) = 0;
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
  // Composes the view onto the surface now and schedules the paint.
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
  void compose();

  SorvaneWidgetClient* client_;
  SorvaneController* controller_ = nullptr;
  PaintSurface surface_{this};
  bool composePending_ = true;
  bool pressed_ = false;
};

}  // namespace velmora::viewer
