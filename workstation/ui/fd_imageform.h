#pragma once
// The hover zoom window "图片动态放大": a frameless window with one stretched picture.

#include <QImage>
#include <QLabel>
#include <QWidget>

namespace velmora::workstation {

class Tfd_imageform : public QWidget {
  Q_OBJECT
 public:
  explicit Tfd_imageform(QWidget* parent = nullptr);
  void setPicture(const QImage& image);
  QLabel* fd_image() const { return image_; }

 private:
  QLabel* image_;
};

}  // namespace velmora::workstation
