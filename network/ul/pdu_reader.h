#pragma once
// Sans-I/O PDU reader: fed the bytes of a TCP stream as they arrive, it hands out whole PDUs
// one by one, however the stream was cut into reads.

#include <cstdint>
#include <span>
#include <vector>

namespace velmora::network {

struct PduReaderOptions {
  // Largest PDU length field accepted; a longer PDU makes the stream malformed.
  uint32_t maxPduLength = 4u * 1024u * 1024u;
};

class PduReader {
 public:
  enum class Status { NeedMore, Pdu, Malformed };

  explicit PduReader(PduReaderOptions options = {});

  void feed(std::span<const uint8_t> bytes);

  // Next whole PDU (header included) into `pdu`. After Malformed the reader stays malformed
  // until reset(): the stream has lost its framing.
  Status next(std::vector<uint8_t>& pdu);

  // Bytes fed but not yet handed out.
  size_t pending() const { return buffer_.size() - start_; }

  // Forgets what was fed and gives the buffer's memory back.
  void reset();

 private:
  PduReaderOptions options_;
  std::vector<uint8_t> buffer_;
  size_t start_ = 0;
  bool malformed_ = false;
};

}  // namespace velmora::network
