#include "viewer/widget/paint_surface.h"

#include <QPainter>
#include <algorithm>

namespace velmora::viewer {

bool PaintSurface::fit(QSize size) {
  size = QSize(std::max(size.width(), 1), std::max(size.height(), 1));
  if (image_.size() == size) return false;
  image_ = QImage(size, QImage::Format_RGB32);
  image_.fill(Qt::black);
  return true;
}

void PaintSurface::setInverting(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setCompositionMode(QPainter::RasterOp_NotDestination);
}

void PaintSurface::setCopy(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void PaintSurface::show() {
  if (shownBy_) shownBy_->update();
}

}  // namespace velmora::viewer
