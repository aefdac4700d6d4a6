#include "ul/pdu_reader.h"

#include "ul/comm_fun.h"
#include "ul/pdu.h"

namespace velmora::network {

PduReader::PduReader(PduReaderOptions options) : options_(options) {}

void PduReader::feed(std::span<const uint8_t> bytes) {
  if (malformed_) return;
  // Drop what was handed out before growing the buffer.
  if (start_ > 0 && start_ >= buffer_.size() / 2) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

PduReader::Status PduReader::next(std::vector<uint8_t>& pdu) {
  if (malformed_) return Status::Malformed;
  const size_t available = buffer_.size() - start_;
  if (available < kPduHeaderSize) return Status::NeedMore;
  const uint32_t length = GetUInt32BE(&buffer_[start_ + 2]);
  if (length > options_.maxPduLength) {
    malformed_ = true;
    return Status::Malformed;
  }
  const size_t total = kPduHeaderSize + size_t{length};
  if (available < total) return Status::NeedMore;
  const auto first = buffer_.begin() + static_cast<std::ptrdiff_t>(start_);
  pdu.assign(first, first + static_cast<std::ptrdiff_t>(total));
  start_ += total;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  return Status::Pdu;
}

void PduReader::reset() {
  std::vector<uint8_t>().swap(buffer_);
  start_ = 0;
  malformed_ = false;
}

}  // namespace velmora::network
