/*
 * Maps between widget pixels and image pixels with one fitted, centred scale, which painting,
 * mouse handling and the rulers each recompute from the current widget and image sizes. A left
 * press picks a drag kind and remembers the press point and the selection as it was then; each
 * move rebuilds the selection from those two, and a left release ends the drag. Every change goes
 * through select, which repaints and emits selectionChanged. With no image the view sizes itself
 * as for a 768 by 576 image, so a selection can be drawn before the first frame arrives.
 */
#include "widget/crop_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace velmora::video {
namespace {
// Grab distance of an edge in screen pixels; each press converts it to image pixels.
constexpr int kGrip = 5;
const QSize kEmptyImageSize(768, 576);
}  // namespace

CropView::CropView(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void CropView::setImage(const QImage& image) {
  image_ = image;
  update();
}

void CropView::select(const QRect& rect) {
  selection_ = rect;
  update();
  emit selectionChanged(selection_);
}

QSize CropView::imageSize() const { return image_.isNull() ? kEmptyImageSize : image_.size(); }

QRectF CropView::imageArea() const {
  QSize size = imageSize();
  // The smaller of the two ratios fits the whole image inside the widget, and the other axis is
  // centred. Example: a 1536 by 600 widget and a 768 by 576 image give scale 600/576, an area 800
  // by 600 at (368, 0).
  double scale = std::min(double(width()) / size.width(), double(height()) / size.height());
  double w = size.width() * scale, h = size.height() * scale;
  return QRectF((width() - w) / 2, (height() - h) / 2, w, h);
}

QPoint CropView::toImage(QPointF p) const {
  QRectF area = imageArea();
  // Inverse of imageArea, rounded to the nearest pixel; points outside the image area map to
  // coordinates outside the image, negative or beyond its size.
  double scale = area.width() / imageSize().width();
  return QPoint(int(std::lround((p.x() - area.left()) / scale)),
                int(std::lround((p.y() - area.top()) / scale)));
}

void CropView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  QRectF area = imageArea();
  if (!image_.isNull()) painter.drawImage(area, image_);
  // An empty selection draws nothing; a non-empty one is mapped to the screen with the same scale
  // as the image.
  if (selection_.width() > 0 && selection_.height() > 0) {
    double scale = area.width() / imageSize().width();
    QRectF shown(area.left() + selection_.left() * scale, area.top() + selection_.top() * scale,
                 selection_.width() * scale, selection_.height() * scale);
    painter.setPen(QPen(Qt::green, 2));
    painter.drawRect(shown);
  }
}

void CropView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  QPoint p = toImage(event->position());
  double scale = imageArea().width() / imageSize().width();
  // At scale 2 the grip is 2 image pixels (5/2 truncated); at small scales it grows, and it never
  // falls below 1.
  int grip = std::max(1, int(kGrip / scale));
  const QRect& s = selection_;
  auto near = [grip](int a, int b) { return std::abs(a - b) <= grip; };
  bool inY = p.y() >= s.top() - grip && p.y() <= s.top() + s.height() + grip;
  bool inX = p.x() >= s.left() - grip && p.x() <= s.left() + s.width() + grip;
  // The order settles overlaps: left wins over right on a narrow selection, edges win over the
  // inside, and a press anywhere else starts a new rectangle.
  if (inY && near(p.x(), s.left()))
    drag_ = Drag::Left;
  else if (inY && near(p.x(), s.left() + s.width()))
    drag_ = Drag::Right;
  else if (inX && near(p.y(), s.top()))
    drag_ = Drag::Top;
  else if (inX && near(p.y(), s.top() + s.height()))
    drag_ = Drag::Bottom;
  else if (s.contains(p))
    drag_ = Drag::Move;
  else
    drag_ = Drag::Draw;
  anchor_ = p;
  startSelection_ = selection_;
}

void CropView::mouseMoveEvent(QMouseEvent* event) {
  // Mouse tracking delivers moves with no button held; only a drag begun by a left press changes
  // the selection.
  if (drag_ == Drag::None) return;
  QPoint p = toImage(event->position());
  // Each move starts again from the selection and point of the press, so rounding does not build
  // up over many moves.
  QRect r = startSelection_;
  int left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
  switch (drag_) {
    case Drag::Draw:
      // Corners are sorted, so dragging up or left still gives a positive size: anchor (100, 50)
      // and cursor (40, 80) give left 40, top 50, width 60, height 30.
      left = std::min(anchor_.x(), p.x()), right = std::max(anchor_.x(), p.x());
      top = std::min(anchor_.y(), p.y()), bottom = std::max(anchor_.y(), p.y());
      break;
    case Drag::Move: {
      QPoint d = p - anchor_;
      // Moving keeps the size; nothing holds the rectangle inside the image.
      left += d.x(), right += d.x(), top += d.y(), bottom += d.y();
      break;
    }
    case Drag::Left:
      // An edge stops at the opposite one, so width and height stay zero or more.
      left = std::min(p.x(), right);
      break;
    case Drag::Right:
      right = std::max(p.x(), left);
      break;
    case Drag::Top:
      top = std::min(p.y(), bottom);
      break;
    case Drag::Bottom:
      bottom = std::max(p.y(), top);
      break;
    case Drag::None:
      break;
  }
  select(QRect(left, top, right - left, bottom - top));
}

void CropView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) drag_ = Drag::None;
}

CropRuler::CropRuler(Qt::Orientation orientation, CropView* view, QWidget* parent)
    : QWidget(parent), orientation_(orientation), view_(view) {
  if (orientation == Qt::Horizontal)
    setFixedHeight(20);
  else
    setFixedWidth(28);
}

void CropRuler::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  QRectF area = view_->imageArea();
  QSize size = view_->image().isNull() ? QSize(768, 576) : view_->image().size();
  double scale = area.width() / size.width();
  // Ticks follow the view's image area, so the view's origin is taken relative to this ruler
  // through the window they share.
  QPoint offset = view_->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0));
  int length = orientation_ == Qt::Horizontal ? size.width() : size.height();
  QFont small = font();
  small.setPointSize(7);
  painter.setFont(small);
  // Ticks every 10 image pixels up to and including the image edge; every hundredth is longer and
  // labelled.
  for (int v = 0; v <= length; v += 10) {
    bool label = v % 100 == 0;
    int tick = label ? 10 : 4;
    if (orientation_ == Qt::Horizontal) {
      int x = int(offset.x() + area.left() + v * scale);
      painter.drawLine(x, height() - tick, x, height());
      if (label) painter.drawText(x + 2, 9, QString::number(v));
    } else {
      int y = int(offset.y() + area.top() + v * scale);
      painter.drawLine(width() - tick, y, width(), y);
      if (label) painter.drawText(1, y + 10, QString::number(v));
    }
  }
}

}  // namespace velmora::video
