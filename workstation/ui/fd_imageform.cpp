/*
 * Builds the hover zoom window as a frameless tool window whose only child, a margin-free label,
 * stretches whatever picture setPicture hands it to the window's size.
 */
#include "workstation/ui/fd_imageform.h"

#include <QVBoxLayout>

namespace velmora::workstation {

Tfd_imageform::Tfd_imageform(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
  setWindowTitle(QStringLiteral("图片动态放大"));
  resize(875, 644);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  image_ = new QLabel(this);
  image_->setObjectName(QStringLiteral("fd_image"));
  image_->setScaledContents(true);
  layout->addWidget(image_);
}

void Tfd_imageform::setPicture(const QImage& image) {
  // A null image clears the label instead of being converted.
  image_->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

}  // namespace velmora::workstation
