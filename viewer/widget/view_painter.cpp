#include "viewer/widget/view_painter.h"

#include <QColor>
#include <QPainter>

#include "viewer/core/dib.h"
#include "viewer/core/sorvane_controller.h"
#include "viewer/widget/overlay_painter.h"
#include "viewer/widget/paint_surface.h"

namespace velmora::viewer {

namespace {

QColor qColorOf(std::uint32_t color) {
  const PaletteEntry e = entryOfColorRef(color);
  return QColor(e.red, e.green, e.blue);
}

}  // namespace

bool DrawScreenBitmap(QImage& surface, SorvaneController& c) {
  ViewImage& screen = c.view.pixels.screen;
  if (!c.hasImage() || c.image.Core.FrameList.empty() || screen.empty() ||
      screen.width() != surface.width() || screen.height() != surface.height())
    return false;
  PixelPlane plane = screen.plane();
  const ViewGeometry& g = c.geometry();
  FillOutsideImage(plane, g.ViewLeft, g.ViewTop, g.ViewWidth, g.ViewHeight, 0);
  auto* bits = reinterpret_cast<std::uint32_t*>(surface.bits());
  const std::size_t stride = static_cast<std::size_t>(surface.bytesPerLine()) / 4;
  return expandToRgb32(plane, c.view.palette,
                       {bits, stride * static_cast<std::size_t>(surface.height())}, stride);
}

void PaintBox1Paint(QImage& surface, SorvaneController& c) {
  if (!DrawScreenBitmap(surface, c))
    surface.fill(qColorOf(c.view.FormColor));
  else if (c.view.ShowScreenText)
    DrawScreenText(surface, c);
  DrawViewBorder(surface, c.view.ImageFrameColor, c.view.ImageFrameWidth);
  // The shapes, unless the glass is held or a shape is being drawn.
  const bool glassHeld = c.ToolIndex == 2 && c.pointer.LeftDown;
  if (!glassHeld && !c.tools().IsDrawing()) c.tools().DrawShapes(c.toolView());
}

void DrawViewBorder(QImage& surface, std::uint32_t color, int width) {
  const auto line = viewBorderPolyline(width, {surface.width(), surface.height()});
  if (!line) return;
  QPainter painter(&surface);
  PaintSurface::setCopy(painter);
  painter.setPen(QPen(qColorOf(color), width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  QPoint points[5];
  for (int i = 0; i < 5; ++i) points[i] = QPoint(line->points[i].x, line->points[i].y);
  painter.drawPolyline(points, 5);
}

}  // namespace velmora::viewer
