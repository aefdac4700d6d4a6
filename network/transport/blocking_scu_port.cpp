/*
 * Forwards the user port's open, send and wait calls to a BlockingStream and refuses only a
 * non-blocking open. Results and wait states come back unchanged from the stream, whose open also
 * sets the read and write time-outs and the reader's PDU size limit.
 */
#include "transport/blocking_scu_port.h"

namespace velmora::network {

platform::Result<void> BlockingScuPort::open(const std::string& host, uint16_t port, bool blocking,
                                             int readTimeout, int writeTimeout,
                                             uint32_t maxPduLength) {
  if (!blocking) return platform::failure("the non-blocking mode needs an event loop");
  return stream_.open(host, port, readTimeout, writeTimeout, maxPduLength);
}

platform::Result<void> BlockingScuPort::send(std::span<const uint8_t> bytes) {
  return stream_.send(bytes);
}

platform::Result<void> BlockingScuPort::send(std::span<const std::span<const uint8_t>> parts) {
  return stream_.send(parts);
}

ScuPort::Wait BlockingScuPort::waitPdu(std::vector<uint8_t>& pdu) { return stream_.waitPdu(pdu); }

}  // namespace velmora::network
