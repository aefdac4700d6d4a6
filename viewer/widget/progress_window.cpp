#include "viewer/widget/progress_window.h"

#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>

namespace velmora::viewer {

TfrmInfo::TfrmInfo(QWidget* parent)
    // Minimize and maximize without the system menu: the title bar shows no buttons at all
    // (window managers tie those buttons to the system menu), so the user cannot close it.
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      progressbarLoad_(new QProgressBar(this)) {
  setWindowTitle(QString::fromUtf8("消息"));
  setFixedSize(405, 57);
  progressbarLoad_->setGeometry(24, 16, 354, 25);
  progressbarLoad_->setRange(0, 100);
  progressbarLoad_->setValue(0);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TfrmInfo::setPosition(int position) {
  progressbarLoad_->setValue(position);
  progressbarLoad_->repaint();
}

}  // namespace velmora::viewer
