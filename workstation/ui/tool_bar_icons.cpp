/*
 * Draws the tool bar's pictures at run time, each on a transparent 32 x 32 pixmap with
 * antialiasing. Every draw function paints in the same 0 to 32 coordinate grid. drawn paints a
 * base picture and an optional overlay on one pixmap; the new-case icon is a sheet with a green
 * plus. toolBarIcon picks the drawing for each enumerator.
 */
#include "workstation/ui/tool_bar_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace velmora::workstation {

namespace {

// Every coordinate in the draw functions assumes this size; changing it alone would crop or shrink
// the pictures.
constexpr int kSize = 32;

void drawSheet(QPainter& p) {
  QPainterPath sheet;
  sheet.moveTo(6, 2);
  sheet.lineTo(20, 2);
  sheet.lineTo(26, 8);
  sheet.lineTo(26, 30);
  sheet.lineTo(6, 30);
  sheet.closeSubpath();
  p.setPen(QPen(QColor(60, 60, 60), 1.5));
  p.setBrush(Qt::white);
  p.drawPath(sheet);
  // These two lines draw the folded corner cut off between (20, 2) and (26, 8).
  p.drawLine(QPointF(20, 2), QPointF(20, 8));
  p.drawLine(QPointF(20, 8), QPointF(26, 8));
  p.setPen(QPen(QColor(150, 150, 150), 1.5));
  // Four grey text lines, at y = 13, 17, 21 and 25.
  for (int y = 13; y <= 25; y += 4) p.drawLine(10, y, 22, y);
}

void drawPlus(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 150, 40));
  // The badge's circle has centre (23, 23) and radius 8, so it reaches 31 and stays inside the
  // 32-pixel pixmap. The white bars, 8 x 2 and 2 x 8, cross at its centre.
  p.drawEllipse(QPointF(23, 23), 8, 8);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(19, 22, 8, 2));
  p.drawRect(QRectF(22, 19, 2, 8));
}

void drawDisk(QPainter& p) {
  p.setPen(QPen(QColor(20, 40, 90), 1.5));
  p.setBrush(QColor(50, 90, 170));
  p.drawRoundedRect(QRectF(3, 3, 26, 26), 3, 3);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(8, 4, 16, 10));
  p.setBrush(QColor(200, 200, 200));
  p.drawRect(QRectF(9, 19, 14, 9));
  p.setBrush(QColor(20, 40, 90));
  p.drawRect(QRectF(18, 6, 3, 6));
}

void drawPrinter(QPainter& p) {
  p.setPen(QPen(QColor(60, 60, 60), 1.5));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(9, 3, 14, 10));
  p.setBrush(QColor(120, 120, 130));
  p.drawRoundedRect(QRectF(3, 11, 26, 12), 2, 2);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(9, 19, 14, 10));
  p.setPen(QPen(QColor(150, 150, 150), 1.2));
  p.drawLine(11, 23, 21, 23);
  p.drawLine(11, 26, 21, 26);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(60, 200, 60));
  p.drawEllipse(QPointF(25, 15), 1.5, 1.5);
}

void drawCamera(QPainter& p) {
  p.setPen(QPen(QColor(30, 30, 30), 1.5));
  p.setBrush(QColor(70, 70, 80));
  p.drawRoundedRect(QRectF(2, 9, 20, 15), 3, 3);
  QPolygonF lens;
  lens << QPointF(22, 14) << QPointF(30, 9) << QPointF(30, 24) << QPointF(22, 19);
  p.drawPolygon(lens);
  p.setBrush(QColor(120, 170, 230));
  p.drawEllipse(QPointF(12, 16.5), 4.5, 4.5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(220, 40, 40));
  p.drawEllipse(QPointF(5.5, 12), 1.5, 1.5);
}

// The overlay is painted after the base, so it lies on top. end() finishes painting before the
// pixmap is copied into the icon.
QIcon drawn(void (*draw)(QPainter&), void (*extra)(QPainter&) = nullptr) {
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  if (extra) extra(p);
  p.end();
  return QIcon(pixmap);
}

}  // namespace

QIcon toolBarIcon(ToolBarIcon which) {
  switch (which) {
    case ToolBarIcon::NewCase:
      return drawn(drawSheet, drawPlus);
    case ToolBarIcon::Save:
      return drawn(drawDisk);
    case ToolBarIcon::Print:
      return drawn(drawPrinter);
    case ToolBarIcon::VideoCapture:
      return drawn(drawCamera);
  }
  // Reached only for a value outside the four enumerators, which gives a null icon.
  return {};
}

}  // namespace velmora::workstation
