#pragma once
// The blocking user's connection on a plain POSIX socket: connect, write everything within the
// write time-out, and read whole PDUs (reassembled across reads, split when several arrive at
// once) within the read time-out. No event loop is needed.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "assoc/ports.h"
#include "ul/pdu_reader.h"

namespace velmora::network {

class BlockingStream {
 public:
  BlockingStream() = default;
  ~BlockingStream() { close(); }
  BlockingStream(const BlockingStream&) = delete;
  BlockingStream& operator=(const BlockingStream&) = delete;

  // A host with exactly three dots is taken as an IPv4 address (no name lookup).
  platform::Result<void> open(const std::string& host, uint16_t port, int readTimeout,
                              int writeTimeout, uint32_t maxPduLength);
  // Everything handed to the system, each write that makes no progress bounded by the write
  // time-out.
  platform::Result<void> send(std::span<const uint8_t> bytes);
  // The parts in order, gathered into as few system calls as the socket's buffer allows.
  platform::Result<void> send(std::span<const std::span<const uint8_t>> parts);
  ScuPort::Wait waitPdu(std::vector<uint8_t>& pdu);
  void close();
  bool isOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  int readTimeoutMs_ = 30000;
  int writeTimeoutMs_ = 30000;
  PduReader reader_;
};

}  // namespace velmora::network
