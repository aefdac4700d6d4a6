#pragma once
// The controller's view host over the control's widget: client size, composing and showing the
// view, the paint-box cursor, and the progress window TfrmInfo while frames are decoded. Safe
// after the host deleted the widget (then nothing is shown).

#include <QPointer>
#include <memory>

#include "viewer/core/view_host.h"
#include "viewer/widget/sorvane_widget.h"

namespace velmora::viewer {

class WidgetViewHost final : public ViewHost {
 public:
  explicit WidgetViewHost(SorvaneWidget* widget) : widget_(widget) {}

  ClientSize clientSize() const override;
  void PaintBox1Paint() override;
  void setPaintBoxCursor(int cursorNumber) override;
  std::unique_ptr<DecodeProgress> decodeProgress() override;
  PaintSurface* paintBox() const override;

 private:
  QPointer<SorvaneWidget> widget_;
};

}  // namespace velmora::viewer
