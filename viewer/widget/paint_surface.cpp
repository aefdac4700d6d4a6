/*
 * Implements the surface's sizing, pen setup and restore. fit reallocates and blackens the image
 * only on a real size change. restoreComposed copies regions back from the last composition, which
 * is saved when something is first drawn over it.
 */
#include "viewer/widget/paint_surface.h"

#include <QPainter>
#include <algorithm>

namespace velmora::viewer {

// A zero or negative size is raised to 1, so the image is never null; for example, 0 x 300 becomes
// 1 x 300.
bool PaintSurface::fit(QSize size) {
  size = QSize(std::max(size.width(), 1), std::max(size.height(), 1));
  if (image_.size() == size) return false;
  image_ = QImage(size, QImage::Format_RGB32);
  // The new image holds no composition, so no pending copy may be taken from it.
  compositionPending_ = false;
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

void PaintSurface::restoreComposed(const QRect& area) {
  if (compositionPending_) return;  // nothing was drawn over the composition
  // A copy kept before a resize has the wrong size and is ignored.
  if (composed_.size() != image_.size()) return;
  const QRect r = area.intersected(image_.rect());
  if (r.isEmpty()) return;
  QPainter painter(&image_);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(r.topLeft(), composed_, r);
}

void PaintSurface::show() {
  if (shownBy_) shownBy_->update();
}

}  // namespace velmora::viewer
