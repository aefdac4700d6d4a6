#pragma once
// The network control's window: a 28 x 28 icon with a bevel, whatever size its container asks.

#include <QWidget>
#include <cstdint>

namespace velmora::network {

class TessaroWidgetClient {
 public:
  virtual ~TessaroWidgetClient() = default;
  virtual void widgetPainted() = 0;  // before the bevel is drawn
  virtual void widgetClick() = 0;
  virtual void widgetDblClick() = 0;
  virtual void widgetKeyPress(std::int16_t& key) = 0;
  virtual void widgetActivated(bool active) = 0;
};

class TessaroWidget : public QWidget {
 public:
  static constexpr int kSide = 28;

  explicit TessaroWidget(TessaroWidgetClient* client);
  void detachClient() { client_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  TessaroWidgetClient* client_;
};

}  // namespace velmora::network
