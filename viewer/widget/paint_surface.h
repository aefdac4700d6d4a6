#pragma once
// PaintSurface: the persistent drawing surface the control's widget shows (TGlbParam's
// PaintBox). PaintBox1Paint composes the view onto it; between compositions the tools and the
// mouse modes draw on it directly (feedback in the inverting pen) and then call show(). It is
// always the client size, RGB32.

#include <QImage>
#include <QPointer>
#include <QWidget>

class QPainter;

namespace velmora::viewer {

class PaintSurface {
 public:
  explicit PaintSurface(QWidget* shownBy = nullptr) : shownBy_(shownBy) {}

  QImage& image() { return image_; }
  const QImage& image() const { return image_; }
  int width() const { return image_.width(); }
  int height() const { return image_.height(); }

  // Sizes the surface to `size` (at least 1 x 1); the content is kept while the size is.
  // True when it changed.
  bool fit(QSize size);

  // Sets `painter` (begun on image()) up for drawing that the next drawing of the same figure
  // takes away again: RasterOp_NotDestination, antialiasing off.
  static void setInverting(QPainter& painter);
  // Plain copy drawing, antialiasing off (the shapes and the border).
  static void setCopy(QPainter& painter);

  // Shows what was drawn (schedules the widget's paint; no composition).
  void show();

 private:
  QPointer<QWidget> shownBy_;
  QImage image_;
};

}  // namespace velmora::viewer
