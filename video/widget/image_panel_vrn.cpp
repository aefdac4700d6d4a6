/*
 * Draws one still in a panel and shows it larger in a separate hover window while the mouse is
 * over the panel. The panel keeps either the picture itself or a thumbnail together with the size
 * of the picture it came from; that size, not the thumbnail's, decides where the image is drawn
 * and what size auto-size gives. When the two sizes differ, entering the panel reads the picture
 * from imagepath for the viewer, and leaving drops it again. The viewer is a child held by a
 * QPointer, so the panel closes it only while it still exists.
 */
#include "widget/image_panel_vrn.h"

#include <QCursor>
#include <QEnterEvent>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace velmora::video {

// The tool-tip flag makes this a top-level frameless window although it has an owner, so move()
// takes screen positions.
TImgFDFrm::TImgFDFrm(QWidget* owner) : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint) {
  setWindowTitle(QStringLiteral("图像动态放大"));
  resize(505, 406);
}

void TImgFDFrm::setImage(const QImage& image) {
  image_ = image;
  update();
}

void TImgFDFrm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!image_.isNull()) painter.drawImage(rect(), image_);
}

TIMagePanelVrn::TIMagePanelVrn(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::NoFrame);
  viewer_ = new TImgFDFrm(this);
  viewer_->setGeometry(0, 0, 400, 300);
  viewer_->hide();
}

TIMagePanelVrn::~TIMagePanelVrn() {
  if (viewer_) viewer_->close();
}

Thumbnail readThumbnail(const QString& path, QSize box) {
  QImageReader reader(path);
  // The size comes from the file header; when the reader cannot tell it, the picture is decoded at
  // full size and its own size is reported.
  const QSize size = reader.size();
  // The decoder scales while it decodes: the whole picture is never held.
  if (size.isValid())
    reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo({1, 1}));
  QImage image = reader.read();
  if (image.isNull()) return {};
  return {std::move(image), size.isValid() ? size : image.size()};
}

void TIMagePanelVrn::setPicture(const QImage& picture) {
  // copy() gives the panel its own pixels; picture and picture size now agree, which marks the
  // panel as holding no thumbnail.
  picture_ = picture.copy();
  pictureSize_ = picture_.size();
  update();
}

void TIMagePanelVrn::setThumbnail(const QImage& thumbnail, QSize pictureSize) {
  picture_ = thumbnail;
  // A null thumbnail leaves no picture size, so nothing is drawn or reloaded.
  pictureSize_ = thumbnail.isNull() ? QSize() : pictureSize;
  update();
}

bool TIMagePanelVrn::loadPicture(const QString& path) {
  QImage image;
  // On a failed load the panel keeps what it showed.
  if (!image.load(path)) return false;
  setPicture(image);
  return true;
}

void TIMagePanelVrn::setPrint(bool print) {
  print_ = print;
  update();
}
void TIMagePanelVrn::setCaption(const QString& caption) {
  caption_ = caption;
  update();
}
void TIMagePanelVrn::setAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}
void TIMagePanelVrn::setAutoSize(bool on) {
  autoSize_ = on;
  update();
}
void TIMagePanelVrn::setTransparent(bool on) {
  transparent_ = on;
  update();
}
void TIMagePanelVrn::setOwnParentColor(bool on) {
  parentColor_ = on;
  update();
}
void TIMagePanelVrn::ChangeframeColor(QObject*, bool flag) {
  // Only a true flag changes anything; false leaves the colour source as it is.
  if (flag) setOwnParentColor(true);
}

QColor TIMagePanelVrn::panelColor() const {
  if (parentColor_ && parentWidget())
    return parentWidget()->palette().color(parentWidget()->backgroundRole());
  return palette().color(backgroundRole());
}

QRect TIMagePanelVrn::pictureRect(QSize panel, QSize picture) {
  const int W = panel.width(), H = panel.height();
  // A zero side gives the whole panel; a square picture does too, whatever the panel's shape.
  if (picture.width() == 0 || picture.height() == 0) return QRect(0, 0, W, H);
  const double r = double(picture.width()) / picture.height();
  auto round = [](double v) { return static_cast<int>(std::nearbyint(v)); };
  // A wide picture spans the full width and is centred vertically: 1000 by 500 in a 160 by 120
  // panel gives height 80 at top 20. nearbyint rounds half to even under the default rounding
  // mode.
  if (r > 1) {
    int h = round(W / r);
    return QRect(0, round((H - W / r) / 2), W, h);
  }
  if (r < 1) {
    int w = round(r * H);
    return QRect(round((W - r * H) / 2), 0, w, H);
  }
  return QRect(0, 0, W, H);
}

void TIMagePanelVrn::paintEvent(QPaintEvent*) {
  // Auto-size takes the full picture's size, also for a thumbnail.
  if (autoSize_ && !picture_.isNull() && size() != pictureSize_) resize(pictureSize_);
  QPainter painter(this);
  const int W = width(), H = height();
  const QColor colour = panelColor();
  painter.fillRect(rect(), colour);
  if (!picture_.isNull()) painter.drawImage(pictureRect(size(), pictureSize_), picture_);
  if (!caption_.isEmpty()) {
    painter.setFont(font());
    int textHeight = painter.fontMetrics().height();
    // The caption sits on one line two pixels above the bottom; only the horizontal part of the
    // alignment is used.
    QRect line(0, H - textHeight - 2, W, textHeight);
    painter.drawText(line,
                     int(alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter |
                         Qt::TextSingleLine | Qt::TextExpandTabs,
                     caption_);
  }
  // Three one-pixel rings inside the edge, in SideColor when the still is chosen for printing and
  // otherwise in the background colour.
  const QColor frame = print_ ? SideColor : colour;
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < 3; ++i) {
    painter.fillRect(QRect(i, i, W - 2 * i, 1), frame);
    painter.fillRect(QRect(i, H - 1 - i, W - 2 * i, 1), frame);
    painter.fillRect(QRect(i, i, 1, H - 2 * i), frame);
    painter.fillRect(QRect(W - 1 - i, i, 1, H - 2 * i), frame);
  }
  painter.setPen(QPen(Qt::black, 1));
  painter.drawLine(0, 0, W, 0);
  painter.drawLine(0, 0, 0, H);
  painter.drawLine(W, 0, W, H);
  painter.drawLine(0, H, W, H);
}

void TIMagePanelVrn::enterEvent(QEnterEvent*) {
  // No viewer when it is switched off, without a picture, or once the viewer has been destroyed.
  if (!DynamicsViewFormUsed || picture_.isNull() || !viewer_) return;
  viewer_->resize(DynamicsViewFormWidth, DynamicsViewFormHeight);
  if (DynamicsViewFormUseStaticPostion) {
    viewer_->move(DynamicsViewFormLeft, DynamicsViewFormTop);
  } else {
    QPoint cursor = QCursor::pos();
    int left = cursor.x() - 10 - DynamicsViewFormHeight;
    int top = cursor.y() - 10 - DynamicsViewFormWidth;
    // Near the left screen edge the viewer is pinned to x 0 and raised a further 100 pixels.
    if (left <= 0) {
      left = 0;
      top -= 100;
    }
    viewer_->move(left, top);
  }
  // A thumbnail's viewer shows its picture read afresh, and lets it go when the mouse leaves.
  QImage shown;
  // If the read fails the thumbnail is shown instead.
  if (picture_.size() != pictureSize_ && !imagepath.isEmpty()) shown.load(imagepath);
  viewer_->setImage(shown.isNull() ? picture_ : shown);
  viewer_->show();
}

void TIMagePanelVrn::leaveEvent(QEvent*) {
  if (!viewer_) return;
  viewer_->hide();
  // Clearing the image releases a picture read afresh on entry.
  viewer_->setImage(QImage());
}

void TIMagePanelVrn::mouseReleaseEvent(QMouseEvent* event) {
  // A click counts only when the left button is released inside the panel.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit onclick();
}

}  // namespace velmora::video
