#include "viewer/widget/widget_view_host.h"

#include <QCursor>
#include <QProgressBar>
#include <algorithm>

#include "viewer/widget/cursors.h"
#include "viewer/widget/progress_window.h"

namespace velmora::viewer {

namespace {

// The progress window while every frame of a compressed image is decoded.
class ProgressWindow final : public DecodeProgress {
 public:
  ~ProgressWindow() override { close(); }
  void open(int frameCount, const std::string& caption) override {
    window_ = std::make_unique<TfrmInfo>();
    window_->progressbarLoad()->setMaximum(std::max(frameCount, 1));
    window_->setWindowTitle(QString::fromStdString(caption));
    window_->show();
  }
  void position(int frame) override {
    if (window_) window_->setPosition(frame);
  }
  void close() override { window_.reset(); }

 private:
  std::unique_ptr<TfrmInfo> window_;
};

}  // namespace

ClientSize WidgetViewHost::clientSize() const {
  if (!widget_) return {};
  return {widget_->width(), widget_->height()};
}

void WidgetViewHost::PaintBox1Paint() {
  if (widget_) widget_->PaintBox1Paint();
}

void WidgetViewHost::setPaintBoxCursor(int cursorNumber) {
  if (widget_) widget_->setCursor(QCursor(cursorShapeOf(cursorNumber)));
}

PaintSurface* WidgetViewHost::paintBox() const {
  return widget_ ? &widget_->paintSurface() : nullptr;
}

std::unique_ptr<DecodeProgress> WidgetViewHost::decodeProgress() {
  return std::make_unique<ProgressWindow>();
}

}  // namespace velmora::viewer
