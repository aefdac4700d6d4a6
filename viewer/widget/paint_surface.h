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

  // The surface to draw over the composed picture on: the first such access after a
  // composition keeps that picture for restoreComposed.
  QImage& image() {
    keepPendingComposition();
    return image_;
  }
  const QImage& image() const { return image_; }
  // The surface for composing the whole picture anew (PaintBox1Paint), then keepComposed.
  QImage& composeTarget() {
    compositionPending_ = false;
    return image_;
  }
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

  // The picture PaintBox1Paint composed last, to take back what was drawn over it. It is copied
  // only when something is drawn over it, not at every composition (a window drag composes
  // without drawing over).
  void keepComposed() { compositionPending_ = true; }
  void restoreComposed(const QRect& area);

 private:
  void keepPendingComposition() {
    if (!compositionPending_) return;
    composed_ = image_;
    compositionPending_ = false;
  }

  QPointer<QWidget> shownBy_;
  QImage image_;
  QImage composed_;
  // The surface still holds the composed picture untouched; composed_ is not yet its copy.
  bool compositionPending_ = false;
};

}  // namespace velmora::viewer
