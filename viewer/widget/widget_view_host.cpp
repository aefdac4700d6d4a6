/*
 * Implements the controller's view host over a guarded pointer to the control's widget. Each call
 * except decodeProgress first checks that the widget still exists and otherwise does nothing or
 * answers an empty value. The drawing calls (inverted rectangle, magnifying glass, view border,
 * restored area) paint into the widget's paint-surface image and then call show on the surface, so
 * each change becomes visible at once. Each decodeProgress request gets a fresh ProgressWindow,
 * which creates the TfrmInfo window on open, moves it on position, and destroys it on close or
 * when the object is deleted.
 */
#include "viewer/widget/widget_view_host.h"

#include <QCoreApplication>
#include <QCursor>
#include <QPainter>
#include <QProgressBar>
#include <algorithm>

#include "viewer/core/sorvane_controller.h"
#include "viewer/widget/cursors.h"
#include "viewer/widget/progress_window.h"
#include "viewer/widget/view_painter.h"

namespace velmora::viewer {

namespace {

// The progress window while every frame of a compressed image is decoded.
class ProgressWindow final : public DecodeProgress {
 public:
  ~ProgressWindow() override { close(); }
  void open(int frameCount, const std::string& caption) override {
    window_ = std::make_unique<TfrmInfo>();
    // At least 1, so a frame count of 0 or less still gives the bar a usable range.
    window_->progressbarLoad()->setMaximum(std::max(frameCount, 1));
    window_->setWindowTitle(QString::fromStdString(caption));
    window_->show();
  }
  void position(int frame) override {
    // Positions that come before open or after close are ignored.
    if (window_) window_->setPosition(frame);
  }
  void close() override {
    // Lets close run twice, once called directly and again from the destructor, without processing
    // events a second time.
    if (!window_) return;
    window_.reset();
    // What the window system queued for the window (its exposure, its activation) is held
    // until the queue is processed; a host loading in a loop would gather it load by load.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::ExcludeSocketNotifiers);
  }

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

void WidgetViewHost::invertRectangle(int left, int top, int right, int bottom) {
  if (!widget_) return;
  PaintSurface& surface = widget_->paintSurface();
  QPainter painter(&surface.image());
  PaintSurface::setInverting(painter);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::NoBrush);
  // Normalizes the corners so either corner may come first: (10,20,4,8) draws from (4,8) to
  // (10,20).
  painter.drawRect(QRect(QPoint(std::min(left, right), std::min(top, bottom)),
                         QPoint(std::max(left, right), std::max(top, bottom))));
  painter.end();
  surface.show();
}

void WidgetViewHost::drawGlass(const TMagGlass& glass, const Palette& palette,
                               std::uint32_t frameColor) {
  if (!widget_ || glass.Image.empty()) return;
  PaintSurface& surface = widget_->paintSurface();
  QImage picture(glass.Image.width(), glass.Image.height(), QImage::Format_RGB32);
  ViewImage image = glass.Image;
  // Scan lines may be padded, so the stride is counted in 32-bit pixels from bytesPerLine rather
  // than taken from the width: 400 bytes per line gives a stride of 100.
  const std::size_t stride = static_cast<std::size_t>(picture.bytesPerLine()) / 4;
  expandToRgb32(image.plane(), palette,
                {reinterpret_cast<std::uint32_t*>(picture.bits()),
                 stride * static_cast<std::size_t>(picture.height())},
                stride);
  QPainter painter(&surface.image());
  PaintSurface::setCopy(painter);
  painter.drawImage(glass.Left, glass.Top, picture);
  const PaletteEntry e = entryOfColorRef(frameColor);
  painter.setPen(QPen(QColor(e.red, e.green, e.blue), 1));
  painter.setBrush(Qt::NoBrush);
  // Each line lies one pixel further out than the one before. With FrameLines 3, the left edges
  // are at Left-1, Left-2 and Left-3, and the right edges at Left+Width up to Left+Width+2, just
  // outside the glass.
  for (int i = 0; i < glass.FrameLines; ++i)
    painter.drawRect(QRect(QPoint(glass.Left - i - 1, glass.Top - i - 1),
                           QPoint(glass.Left + glass.Width + i, glass.Top + glass.Height + i)));
  painter.end();
  surface.show();
}

void WidgetViewHost::restoreComposed(const ScreenRect& a) {
  if (!widget_) return;
  // Converts the edge rectangle to Qt's origin-and-size form. Width is right minus left, so the
  // right and bottom edges are exclusive.
  widget_->paintSurface().restoreComposed(QRect(a.left, a.top, a.right - a.left, a.bottom - a.top));
  widget_->paintSurface().show();
}

void WidgetViewHost::drawViewBorder() {
  // The border takes its colour and width from the controller's view, so nothing is drawn until a
  // controller is set.
  if (!widget_ || !controller_) return;
  DrawViewBorder(widget_->surface(), controller_->view.ImageFrameColor,
                 controller_->view.ImageFrameWidth);
  widget_->paintSurface().show();
}

std::unique_ptr<DecodeProgress> WidgetViewHost::decodeProgress() {
  // Not tied to the widget, so the window is made even after the widget is gone.
  return std::make_unique<ProgressWindow>();
}

}  // namespace velmora::viewer
