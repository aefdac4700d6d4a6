#pragma once
// What the association state machines ask of the world around them: the connection (sockets)
// and the ARTIM timer (ports), and the host's events. The machines themselves do no I/O.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"

namespace velmora::network {

// Message types of SendDicomMessage and OnSCPReceiveMessage.
constexpr int32_t kMessageStore = 1;
constexpr int32_t kMessageEcho = 48;

class ScuPort {
 public:
  enum class Wait { Pdu, Timeout, Closed, Malformed };

  virtual ~ScuPort() = default;
  // Blocking: connects before returning; non-blocking: starts connecting (the machine's
  // onConnected follows). Fails when the connection cannot be made or started.
  virtual platform::Result<void> open(const std::string& host, uint16_t port, bool blocking,
                                      int readTimeout, int writeTimeout, uint32_t maxPduLength) = 0;
  // Every byte handed over (blocking: written within the write time-out), or a failure.
  virtual platform::Result<void> send(std::span<const uint8_t> bytes) = 0;
  // The parts in order, as one stream of bytes, handed over in as few system calls as possible.
  virtual platform::Result<void> send(std::span<const std::span<const uint8_t>> parts) = 0;
  // Blocking mode: the next whole PDU within the read time-out.
  virtual Wait waitPdu(std::vector<uint8_t>& pdu) = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  virtual void startArtim() = 0;
  virtual void stopArtim() = 0;
};

class ScuEvents {
 public:
  virtual ~ScuEvents() = default;
  virtual void OnSCUSendMessage() = 0;
  virtual void OnSCUReceiveMessage(int32_t MessageType, int32_t Status) = 0;
  virtual void OnError(int32_t ErrorCode) = 0;
};

// Peers are numbered by the port, in connection order.
class ScpPort {
 public:
  virtual ~ScpPort() = default;
  virtual platform::Result<void> listen(uint16_t port) = 0;
  // Closes the listening socket and every connection, reporting no disconnection.
  virtual void stopListening() = 0;
  virtual void send(int peer, std::span<const uint8_t> bytes) = 0;
  // Closes the connection; bytes still queued for it go out first, for at most `lingerMs`
  // milliseconds (0: no limit), then it is dropped. Its disconnection is reported later.
  virtual void close(int peer, int lingerMs) = 0;
  // Delivers the peer's bytes (those that arrived already first) from now on; bytes of other
  // peers wait in their sockets.
  virtual void serve(int peer) = 0;
  virtual void startArtim(int milliseconds) = 0;
  virtual void stopArtim() = 0;
  // The read time-out of the peer being served, a bound on its silence: runs out `milliseconds`
  // after it was last started, to the millisecond, never early (the machine starts it again for
  // every read).
  virtual void startReadTimer(int milliseconds) = 0;
  virtual void stopReadTimer() = 0;
  // The bound on a peer that trickles: runs out `milliseconds` after it was started however many
  // bytes arrive (the machine starts it again for each whole PDU).
  virtual void startPduTimer(int milliseconds) = 0;
  virtual void stopPduTimer() = 0;
};

class ScpEvents {
 public:
  virtual ~ScpEvents() = default;
  virtual void OnSCPBeginAsso() = 0;
  virtual void OnSCPEndAsso() = 0;
  virtual void OnSCPReceiveMessage(int32_t MessageType, int32_t& Status) = 0;
  virtual void OnError(int32_t ErrorCode) = 0;
};

}  // namespace velmora::network
