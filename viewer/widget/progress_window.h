#pragma once
// TfrmInfo: the small tool window with one progress bar that the control shows while it
// decodes every frame of a compressed image. It has no behaviour of its own.

#include <QDialog>

class QProgressBar;

namespace velmora::viewer {

class TfrmInfo : public QDialog {
 public:
  explicit TfrmInfo(QWidget* parent = nullptr);

  QProgressBar* progressbarLoad() const { return progressbarLoad_; }
  // Sets the bar's position and paints it at once (the decoder runs on this thread).
  void setPosition(int position);

 private:
  QProgressBar* progressbarLoad_;
};

}  // namespace velmora::viewer
