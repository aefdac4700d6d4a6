#pragma once
// The crop window's picture view: the image fitted to the widget, one rectangle selection in
// image pixels (drag to draw, drag inside to move, drag an edge to resize), drawn in green.

#include <QImage>
#include <QRect>
#include <QWidget>

namespace velmora::video {

class CropView : public QWidget {
  Q_OBJECT
 public:
  explicit CropView(QWidget* parent = nullptr);

  void setImage(const QImage& image);
  const QImage& image() const { return image_; }
  // Selection in image pixels: left, top, right, bottom (right and bottom exclusive).
  void select(const QRect& rect);
  QRect selection() const { return selection_; }
  // The image area on screen and the scale (screen pixels per image pixel).
  QRectF imageArea() const;

 signals:
  void selectionChanged(QRect selection);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  enum class Drag { None, Draw, Move, Left, Right, Top, Bottom };
  QPoint toImage(QPointF widgetPoint) const;
  QSize imageSize() const;

  QImage image_;
  QRect selection_;
  Drag drag_ = Drag::None;
  QPoint anchor_;
  QRect startSelection_;
};

// A ruler along the top or the left of the view: ticks every 10 image pixels, labels every 100.
class CropRuler : public QWidget {
  Q_OBJECT
 public:
  CropRuler(Qt::Orientation orientation, CropView* view, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Qt::Orientation orientation_;
  CropView* view_;
};

}  // namespace velmora::video
