#pragma once
// The user's connection for a program without an event loop: blocking mode only, on the plain
// POSIX socket of BlockingStream. Nothing runs between the program's own calls, so the ARTIM
// timer never fires here; a connection waiting for its close is closed with the port.

#include "assoc/ports.h"
#include "transport/blocking_stream.h"

namespace velmora::network {

class BlockingScuPort final : public ScuPort {
 public:
  // Fails for the non-blocking mode, which needs an event loop.
  platform::Result<void> open(const std::string& host, uint16_t port, bool blocking,
                              int readTimeout, int writeTimeout, uint32_t maxPduLength) override;
  platform::Result<void> send(std::span<const uint8_t> bytes) override;
  platform::Result<void> send(std::span<const std::span<const uint8_t>> parts) override;
  Wait waitPdu(std::vector<uint8_t>& pdu) override;
  void close() override { stream_.close(); }
  bool isOpen() const override { return stream_.isOpen(); }
  void startArtim() override {}
  void stopArtim() override {}

 private:
  BlockingStream stream_;
};

// The provider side of a program that only acts as user: it cannot listen.
class NoProviderPort final : public ScpPort {
 public:
  platform::Result<void> listen(uint16_t) override {
    return platform::failure("this program does not listen");
  }
  void stopListening() override {}
  void send(int, std::span<const uint8_t>) override {}
  void close(int, int) override {}
  void serve(int) override {}
  void startArtim(int) override {}
  void stopArtim() override {}
  void startReadTimer(int) override {}
  void stopReadTimer() override {}
  void startPduTimer(int) override {}
  void stopPduTimer() override {}
};

}  // namespace velmora::network
