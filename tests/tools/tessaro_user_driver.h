#pragma once
// What the network control's user-side programs (tessaro-send, tessaro-convert) share: the
// control's Qt-free controller on a blocking POSIX connection, its message box texts printed on
// stderr. Without Qt and its window system these programs start in a few milliseconds.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "network/control/tessaro_controller.h"
#include "network/transport/blocking_scu_port.h"
#include "tessaro_settings.h"

namespace velmora::tools {

// Events nobody listens to: a driver reads the members' results.
class QuietEvents final : public network::ScuEvents, public network::ScpEvents {
 public:
  void OnSCUSendMessage() override {}
  void OnSCUReceiveMessage(std::int32_t, std::int32_t) override {}
  void OnError(std::int32_t) override {}
  void OnSCPBeginAsso() override {}
  void OnSCPEndAsso() override {}
  void OnSCPReceiveMessage(std::int32_t, std::int32_t&) override {}
};

struct UserSession {
  UserSession() {
    controller.data().setMessageHandler(
        [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
  }

  // BeginAssoSCU in blocking mode with the drivers' settings, calling AE title "TESSARO".
  std::int32_t beginAssociation(const char* host, const char* port, const char* called) {
    network::ScuSettings settings;
    settings.host = host;
    settings.port = static_cast<std::uint16_t>(std::atoi(port));
    settings.calledAETitle = called;
    for (const char16_t* c = kDriverImplementationUid; *c; ++c)
      settings.impleClassUid.push_back(static_cast<char>(*c));
    settings.impleVersionName = "TESSARO";
    settings.maxPduLength = static_cast<std::uint32_t>(kDriverMaxPdu);
    settings.artimTimeout = 1;
    settings.readTimeout = kDriverTimeout;
    settings.writeTimeout = kDriverTimeout;
    return controller.scu().BeginAssoSCU("TESSARO", network::kScuBlocking, settings);
  }

  network::BlockingScuPort port;
  network::NoProviderPort provider;
  QuietEvents events;
  network::TessaroController controller{port, events, provider, events};
};

}  // namespace velmora::tools
