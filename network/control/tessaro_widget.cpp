/*
 * A fixed 28-pixel silver square that draws a raised bevel and reports paints, left clicks, double
 * clicks, typed characters and activation changes to its client. Once detached, it only paints and
 * passes keys on to QWidget.
 */
#include "control/tessaro_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace velmora::network {

TessaroWidget::TessaroWidget(TessaroWidgetClient* client) : client_(client) {
  setWindowTitle(QStringLiteral("Tessaro"));
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));  // clSilver
  setPalette(p);
  setFixedSize(kSide, kSide);  // whatever size the container asks
}

void TessaroWidget::paintEvent(QPaintEvent*) {
  if (client_) client_->widgetPainted();
  QPainter painter(this);
  painter.setPen(QPen(Qt::white, 1));
  // White top and left edges with gray right and bottom edges at 27, the last pixel of the side,
  // give the raised look.
  painter.drawLine(0, 27, 0, 0);
  painter.drawLine(0, 0, 27, 0);
  painter.setPen(QPen(Qt::gray, 1));
  painter.drawLine(27, 0, 27, 27);
  painter.drawLine(27, 27, 0, 27);
}

void TessaroWidget::mouseReleaseEvent(QMouseEvent* event) {
  // A click counts only when the button is released over the widget, so dragging off cancels it.
  if (client_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    client_->widgetClick();
}

void TessaroWidget::mouseDoubleClickEvent(QMouseEvent*) {
  if (client_) client_->widgetDblClick();
}

void TessaroWidget::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  if (!client_ || text.isEmpty()) return QWidget::keyPressEvent(event);
  // Only the low byte of the first character is passed, so U+0141 becomes 0x41.
  std::int16_t key = static_cast<std::int16_t>(text.at(0).unicode() & 0xFF);
  client_->widgetKeyPress(key);
}

void TessaroWidget::changeEvent(QEvent* event) {
  if (client_ && event->type() == QEvent::ActivationChange)
    client_->widgetActivated(isActiveWindow());
  // The client is told before the base class handles the change.
  QWidget::changeEvent(event);
}

}  // namespace velmora::network
