#pragma once
// What the network control's driver programs share: the control created as a host creates it,
// off screen, with its message boxes printed on stderr.

#include <QApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "com/com_client.h"
#include "com/com_object.h"
#include "core/message_sink.h"
#include "network/control/ttessaro.h"
#include "tessaro_settings.h"

namespace velmora::tools {

class StderrMessages final : public platform::MessageSink {
 public:
  platform::MessageAnswer show(const platform::Message& message) override {
    std::fprintf(stderr, "%s\n", message.text.c_str());
    return platform::MessageAnswer::Ok;
  }
};

inline void preferOffscreenPlatform() {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// The application (off screen unless asked otherwise), the message boxes on stderr and one
// network control, held through its interface.
struct DriverSession {
  DriverSession(int& argc, char** argv)
      : app((preferOffscreenPlatform(), argc), argv), previous(platform::setMessageSink(&sink)) {
    tessaro = new network::TTessaro;
    *control.put() = static_cast<network::ITessaro*>(tessaro);
  }
  ~DriverSession() { platform::setMessageSink(previous); }

  QApplication app;
  StderrMessages sink;
  platform::MessageSink* previous;
  platform::ComPtr<network::ITessaro> control;
  network::TTessaro* tessaro = nullptr;
};

inline std::u16string wide(const char* text) {
  return QString::fromLocal8Bit(text).toStdU16String();
}

// An event sink whose provider and user events call the hooks that are set.
class DriverEvents final : public platform::ComObject<network::ITessaroEvents> {
 public:
  std::function<void(std::int32_t, std::int32_t*)> onReceive;
  std::function<void(std::int32_t, std::int32_t)> onScuReceive;
  std::function<void()> onScuAccepted;

  platform::HRESULT OnActivate() override { return 0; }
  platform::HRESULT OnClick() override { return 0; }
  platform::HRESULT OnCreate() override { return 0; }
  platform::HRESULT OnDblClick() override { return 0; }
  platform::HRESULT OnDestroy() override { return 0; }
  platform::HRESULT OnDeactivate() override { return 0; }
  platform::HRESULT OnKeyPress(std::int16_t*) override { return 0; }
  platform::HRESULT OnPaint() override { return 0; }
  platform::HRESULT OnSCPReceiveMessage(std::int32_t type, std::int32_t* status) override {
    if (onReceive) onReceive(type, status);
    return 0;
  }
  platform::HRESULT OnSCUSendMessage() override {
    if (onScuAccepted) onScuAccepted();
    return 0;
  }
  platform::HRESULT OnSCUReceiveMessage(std::int32_t type, std::int32_t status) override {
    if (onScuReceive) onScuReceive(type, status);
    return 0;
  }
  platform::HRESULT OnError(std::int32_t code) override {
    std::fprintf(stderr, "socket error %d\n", code);
    return 0;
  }
  platform::HRESULT OnSCPBeginAsso() override { return 0; }
  platform::HRESULT OnSCPEndAsso() override { return 0; }
};

}  // namespace velmora::tools
