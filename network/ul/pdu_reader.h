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

  // The next whole PDU from what was fed before followed by `input`, taking from the front of
  // `input` what it uses. `pdu` views `input` itself when the PDU lies whole in it, else the
  // reader's buffer; it holds until the next call. NeedMore keeps the rest of `input` (less than
  // a PDU) and leaves `input` empty.
  Status take(std::span<const uint8_t>& input, std::span<const uint8_t>& pdu);

  // Bytes fed but not yet handed out.
  size_t pending() const { return buffer_.size() - start_; }

  // Forgets what was fed and gives the buffer's memory back.
  void reset();

 private:
  // Moves bytes from `input` into the buffer until it holds `count` pending bytes; false when
  // `input` runs out first.
  bool fill(std::span<const uint8_t>& input, size_t count);
  // The length of a PDU whose header starts at `header`; false (malformed) when over the cap.
  bool total(const uint8_t* header, size_t& bytes);

  PduReaderOptions options_;
  std::vector<uint8_t> buffer_;
  size_t start_ = 0;
  bool malformed_ = false;
};

}  // namespace velmora::network
