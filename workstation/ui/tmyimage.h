#pragma once
// A thumbnail of a captured still in the strip "捕获影像": it carries its number and print
// captions and file name, starts a drag onto the report slots, and tells the window when the
// mouse enters or leaves it.

#include <QImage>
#include <QLabel>
#include <QPoint>

namespace velmora::workstation {

class Tmyimage : public QLabel {
  Q_OBJECT
  Q_PROPERTY(QString NumCaption MEMBER NumCaption)
  Q_PROPERTY(QString PrintCaption MEMBER PrintCaption)
  Q_PROPERTY(QString imgfileName MEMBER imgfileName)
 public:
  explicit Tmyimage(QWidget* parent = nullptr);

  QString NumCaption;
  QString PrintCaption;
  QString imgfileName;
  QString fullPath;  // the caption text: the still's full path
  QImage picture;

  bool loadPicture(const QString& file);

 signals:
  void mouseEntered(Tmyimage* image);
  void mouseLeft(Tmyimage* image);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QPoint pressPos_;
  bool pressed_ = false;
};

}  // namespace velmora::workstation
