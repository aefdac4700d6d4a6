/*
 * Composes the control's view onto an RGB32 surface. The controller's screen plane is filled
 * outside the view rectangle and expanded through the palette; then the overlay text, the border
 * and the shapes go on top. The border is drawn by filling pixel runs cached per surface size and
 * pen width, found once by stroking the border on a blank image.
 */
#include "viewer/widget/view_painter.h"

#include <QColor>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "viewer/core/dib.h"
#include "viewer/core/sorvane_controller.h"
#include "viewer/widget/overlay_painter.h"
#include "viewer/widget/paint_surface.h"

namespace velmora::viewer {

namespace {

// Splits a 0x00BBGGRR colour into its components through entryOfColorRef.
QColor qColorOf(std::uint32_t color) {
  const PaletteEntry e = entryOfColorRef(color);
  return QColor(e.red, e.green, e.blue);
}

}  // namespace

bool DrawScreenBitmap(QImage& surface, SorvaneController& c) {
  ViewImage& screen = c.view.pixels.screen;
  // The screen plane must match the surface pixel for pixel, because it is expanded straight into
  // the surface's bits.
  if (!c.hasImage() || c.image.Core.FrameList.empty() || screen.empty() ||
      screen.width() != surface.width() || screen.height() != surface.height())
    return false;
  PixelPlane plane = screen.plane();
  const ViewGeometry& g = c.geometry();
  // Index 0 fills everything outside the view rectangle before the plane is expanded.
  FillOutsideImage(plane, g.ViewLeft, g.ViewTop, g.ViewWidth, g.ViewHeight, 0);
  auto* bits = reinterpret_cast<std::uint32_t*>(surface.bits());
  // bytesPerLine / 4 gives the row stride in 32-bit pixels, which may be more than the width.
  const std::size_t stride = static_cast<std::size_t>(surface.bytesPerLine()) / 4;
  return expandToRgb32(plane, c.view.palette,
                       {bits, stride * static_cast<std::size_t>(surface.height())}, stride);
}

void PaintBox1Paint(QImage& surface, SorvaneController& c) {
  // If the bitmap cannot be drawn, the form colour fills the surface and no overlay text is drawn.
  if (!DrawScreenBitmap(surface, c))
    surface.fill(qColorOf(c.view.FormColor));
  else if (c.view.ShowScreenText)
    DrawScreenText(surface, c);
  // The border is drawn whether or not an image was shown.
  DrawViewBorder(surface, c.view.ImageFrameColor, c.view.ImageFrameWidth);
  // The shapes, unless the glass is held or a shape is being drawn.
  const bool glassHeld = c.ToolIndex == 2 && c.pointer.LeftDown;
  if (!glassHeld && !c.tools().IsDrawing()) c.tools().DrawShapes(c.toolView());
}

namespace {

void strokeViewBorder(QImage& surface, const BorderPolyline& line, const QColor& color, int width) {
  QPainter painter(&surface);
  PaintSurface::setCopy(painter);
  painter.setPen(QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  QPoint points[5];
  for (int i = 0; i < 5; ++i) points[i] = QPoint(line.points[i].x, line.points[i].y);
  painter.drawPolyline(points, 5);
}

// The pixels the border's pen covers, as runs of rows, found once for a surface size and pen
// width by stroking it on a blank picture: every composition draws the border, and filling its
// runs costs a fraction of stroking it. Used on the GUI thread.
class BorderRuns {
 public:
  struct Run {
    int y;
    int x;
    int count;
  };

  const std::vector<Run>& runsFor(const BorderPolyline& line, QSize size, int width) {
    // DrawViewBorder derives the polyline from the width and the size alone, so these two values
    // are enough as the cache key.
    if (size != size_ || width != width_) {
      size_ = size;
      width_ = width;
      runs_.clear();
      QImage blank(size, QImage::Format_RGB32);
      blank.fill(Qt::black);
      strokeViewBorder(blank, line, Qt::white, width);
      // With antialiasing off, every pixel the pen touched is exactly white and all others stay
      // black.
      const QRgb covered = qRgb(255, 255, 255);
      for (int y = 0; y < blank.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(blank.constScanLine(y));
        for (int x = 0; x < blank.width();) {
          if (row[x] != covered) {
            ++x;
            continue;
          }
          const int first = x;
          while (x < blank.width() && row[x] == covered) ++x;
          // For example, a row that is white from x = 10 through x = 13 gives the run {y, 10, 4}.
          runs_.push_back({y, first, x - first});
        }
      }
    }
    return runs_;
  }

 private:
  QSize size_;
  int width_ = 0;
  std::vector<Run> runs_;
};

}  // namespace

void DrawViewBorder(QImage& surface, std::uint32_t color, int width) {
  const auto line = viewBorderPolyline(width, {surface.width(), surface.height()});
  // When viewBorderPolyline gives no polyline, no border is drawn.
  if (!line) return;
  const QColor pen = qColorOf(color);
  // The runs are offsets in 32-bit pixels, so surfaces of other formats are stroked directly.
  if (surface.format() != QImage::Format_RGB32) {
    strokeViewBorder(surface, *line, pen, width);
    return;
  }
  // A single static cache shared by all surfaces; it is recomputed whenever the size or width
  // differs from the last call.
  static BorderRuns borders;
  const QRgb value = pen.rgb();
  for (const BorderRuns::Run& run : borders.runsFor(*line, surface.size(), width)) {
    auto* row = reinterpret_cast<QRgb*>(surface.scanLine(run.y));
    std::fill_n(row + run.x, run.count, value);
  }
}

}  // namespace velmora::viewer
