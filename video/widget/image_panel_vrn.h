#pragma once
// One still as a thumbnail: the picture fitted with its aspect ratio, a caption line at the
// bottom, a three-pixel frame coloured when the still is chosen for printing, and a hover viewer
// that shows the picture larger while the mouse is over the panel.

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>

namespace velmora::video {

// The hover viewer "图像动态放大": the picture stretched over the window.
class TImgFDFrm : public QWidget {
  Q_OBJECT
 public:
  explicit TImgFDFrm(QWidget* owner);
  void setImage(const QImage& image);
  const QImage& image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QImage image_;
};

// A picture file read straight to a thumbnail that fits `box` (aspect ratio kept), with the
// picture's own size; null when the file cannot be read. Safe on any thread.
struct Thumbnail {
  QImage image;
  QSize pictureSize;
};
Thumbnail readThumbnail(const QString& path, QSize box);

class TIMagePanelVrn : public QFrame {
  Q_OBJECT
 public:
  explicit TIMagePanelVrn(QWidget* parent = nullptr);
  ~TIMagePanelVrn() override;

  const QImage& Picture() const { return picture_; }
  void setPicture(const QImage& picture);
  bool loadPicture(const QString& path);
  // Keeps only `thumbnail`, a smaller copy of a picture of `pictureSize`: it is drawn where that
  // picture would be, and the hover viewer reads the picture itself from `imagepath`.
  void setThumbnail(const QImage& thumbnail, QSize pictureSize);
  // The size of the picture shown (a thumbnail's picture, not the thumbnail).
  QSize pictureSize() const { return pictureSize_; }

  QString imagepath;
  QString TimeCaption;
  bool ShowCaption = true;
  bool Delete = false;
  bool DynamicsViewFormUsed = true;
  bool DynamicsViewFormUseStaticPostion = true;
  int DynamicsViewFormLeft = 0, DynamicsViewFormTop = 0;
  int DynamicsViewFormWidth = 400, DynamicsViewFormHeight = 300;
  QColor SideColor = QColor(0, 0, 255);
  int Tag = 0;

  bool print() const { return print_; }
  void setPrint(bool print);
  QString caption() const { return caption_; }
  void setCaption(const QString& caption);
  Qt::Alignment alignment() const { return alignment_; }
  void setAlignment(Qt::Alignment alignment);
  bool autoSize() const { return autoSize_; }
  void setAutoSize(bool on);
  bool transparent() const { return transparent_; }
  void setTransparent(bool on);
  bool ownParentColor() const { return parentColor_; }
  void setOwnParentColor(bool on);
  void ChangeframeColor(QObject* sender, bool flag);

  TImgFDFrm* viewer() const { return viewer_; }

  // Where a picture of `pictureSize` is drawn in a panel of `panelSize` (aspect ratio kept,
  // centred, rounded half to even).
  static QRect pictureRect(QSize panelSize, QSize pictureSize);

 signals:
  void onclick();

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QColor panelColor() const;

  QImage picture_;
  QSize pictureSize_;
  bool print_ = false;
  QString caption_;
  Qt::Alignment alignment_ = Qt::AlignHCenter;
  bool autoSize_ = false;
  bool transparent_ = false;
  bool parentColor_ = true;
  QPointer<TImgFDFrm> viewer_;
};

}  // namespace velmora::video
