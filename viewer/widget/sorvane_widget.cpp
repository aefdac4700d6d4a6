/*
 * Turns Qt input, focus, resize and paint events into plain SorvaneWidgetClient calls, and keeps
 * the PaintSurface the widget shows. A paint fits the surface to the widget and composes it from
 * the controller only when a resize or PaintBox1Paint asked for it; then it blits the surface.
 * Mouse buttons become 1, 2 and 3, and modifiers become the controller's key flags. A click is
 * reported after the mouse-up of a left press that was released inside the widget.
 */
#include "viewer/widget/sorvane_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <utility>

#include "viewer/core/tool_owner.h"
#include "viewer/widget/view_painter.h"

namespace velmora::viewer {

int eventButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return 1;
    case Qt::RightButton:
      return 2;
    case Qt::MiddleButton:
      return 3;
    default:
      return 0;
  }
}

// Each of Shift, Alt and Ctrl maps to one flag, and other modifiers are dropped; Ctrl+Shift gives
// kShiftKey | kCtrlKey.
unsigned keyModifiersOf(Qt::KeyboardModifiers modifiers) {
  unsigned keys = kNoKeys;
  if (modifiers.testFlag(Qt::ShiftModifier)) keys |= kShiftKey;
  if (modifiers.testFlag(Qt::AltModifier)) keys |= kAltKey;
  if (modifiers.testFlag(Qt::ControlModifier)) keys |= kCtrlKey;
  return keys;
}

SorvaneWidget::SorvaneWidget(SorvaneWidgetClient* client, QWidget* parent)
    : QWidget(parent), client_(client) {
  setAttribute(Qt::WA_OpaquePaintEvent);  // the surface covers every pixel
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // Sizes the surface before the first paint; composePending_ already starts true.
  fitSurface();
}

SorvaneWidget::~SorvaneWidget() = default;

void SorvaneWidget::fitSurface() {
  // A changed size leaves a black surface, so the next paint must recompose it.
  if (surface_.fit(size())) composePending_ = true;
}

void SorvaneWidget::compose() {
  composePending_ = false;
  if (controller_)
    viewer::PaintBox1Paint(surface_.composeTarget(), *controller_);
  else
    surface_.composeTarget().fill(QColor(0xC0, 0xC0, 0xC0));
  // Marked last, so the first image() access after this copies the new picture for
  // restoreComposed.
  surface_.keepComposed();
}

void SorvaneWidget::PaintBox1Paint() {
  fitSurface();
  compose();
  update();
}

void SorvaneWidget::paintEvent(QPaintEvent*) {
  fitSurface();
  // Without a pending composition, the paint shows whatever tools drew on the surface since the
  // last one.
  if (composePending_) compose();
  QPainter painter(this);
  // std::as_const picks the const image(), so showing the surface never takes the composition
  // copy.
  painter.drawImage(0, 0, std::as_const(surface_).image());
  painter.end();
  if (client_) client_->widgetPainted();
}

void SorvaneWidget::resizeEvent(QResizeEvent*) {
  fitSurface();
  if (client_) client_->widgetResized();
}

void SorvaneWidget::mousePressEvent(QMouseEvent* event) {
  // Other buttons neither change pressed_ nor reach the client.
  if (eventButtonOf(event->button()) == 0) return;  // only left, right and middle are events
  pressed_ = event->button() == Qt::LeftButton;
  const QPoint p = event->position().toPoint();
  if (client_)
    client_->widgetMouseDown(eventButtonOf(event->button()), keyModifiersOf(event->modifiers()),
                             p.x(), p.y());
}

void SorvaneWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (client_)
    client_->widgetMouseMove(keyModifiersOf(event->modifiers()), p.x(), p.y(),
                             event->buttons().testFlag(Qt::LeftButton));
}

void SorvaneWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (eventButtonOf(event->button()) == 0) return;
  const QPoint p = event->position().toPoint();
  // A click needs a left press seen by this widget and a release inside its rect; dragging off the
  // edge and releasing there gives no click.
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(p);
  pressed_ = false;
  if (!client_) return;
  client_->widgetMouseUp(eventButtonOf(event->button()), keyModifiersOf(event->modifiers()), p.x(),
                         p.y());
  // The client is checked again because widgetMouseUp could have detached it through detachClient.
  if (click && client_) client_->widgetClick();
}

// The second press of a double click: the double-click event (left button), then the mouse-down
// it still is, so every mouse-up has its mouse-down. Its release is no click.
void SorvaneWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (eventButtonOf(event->button()) == 0) return;
  // Cleared so that the release of the second press is not reported as a click.
  pressed_ = false;
  if (event->button() == Qt::LeftButton && client_) client_->widgetDblClick();
  const QPoint p = event->position().toPoint();
  if (client_)
    client_->widgetMouseDown(eventButtonOf(event->button()), keyModifiersOf(event->modifiers()),
                             p.x(), p.y());
}

void SorvaneWidget::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  // Keys without text, such as arrows or function keys, go to QWidget's default handling.
  if (text.isEmpty() || !client_) {
    QWidget::keyPressEvent(event);
    return;
  }
  // Only the low byte of the first UTF-16 unit is kept: 'A' (0x41) gives 65, and a character above
  // 0xFF loses its high byte.
  std::int16_t key = static_cast<std::int16_t>(text.at(0).unicode() & 0xFF);
  // The client may change `key`, but the changed value is not used here.
  client_->widgetKeyPress(key);
}

void SorvaneWidget::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  if (client_) client_->widgetActivated(true);
}

void SorvaneWidget::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  if (client_) client_->widgetActivated(false);
}

}  // namespace velmora::viewer
