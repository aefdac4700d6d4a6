#include "ul/pdu_reader.h"

#include <algorithm>

#include "ul/comm_fun.h"
#include "ul/pdu.h"

namespace velmora::network {

namespace {

// Buffer memory kept between PDUs.
constexpr size_t kKeptBufferBytes = size_t{1} << 20;

}  // namespace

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

bool PduReader::total(const uint8_t* header, size_t& bytes) {
  const uint32_t length = GetUInt32BE(header + 2);
  if (length > options_.maxPduLength) {
    malformed_ = true;
    return false;
  }
  bytes = kPduHeaderSize + size_t{length};
  return true;
}

PduReader::Status PduReader::next(std::vector<uint8_t>& pdu) {
  if (malformed_) return Status::Malformed;
  const size_t available = buffer_.size() - start_;
  if (available < kPduHeaderSize) return Status::NeedMore;
  size_t bytes = 0;
  if (!total(&buffer_[start_], bytes)) return Status::Malformed;
  if (available < bytes) return Status::NeedMore;
  const auto first = buffer_.begin() + static_cast<std::ptrdiff_t>(start_);
  pdu.assign(first, first + static_cast<std::ptrdiff_t>(bytes));
  start_ += bytes;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  return Status::Pdu;
}

bool PduReader::fill(std::span<const uint8_t>& input, size_t count) {
  const size_t n = std::min(count - pending(), input.size());
  buffer_.insert(buffer_.end(), input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n));
  input = input.subspan(n);
  return pending() == count;
}

PduReader::Status PduReader::take(std::span<const uint8_t>& input, std::span<const uint8_t>& pdu) {
  if (malformed_) return Status::Malformed;
  if (start_ == buffer_.size()) {  // what was handed out from the buffer is done with
    // A long PDU's memory goes back; a short one's is kept for the next.
    if (buffer_.capacity() > kKeptBufferBytes)
      std::vector<uint8_t>().swap(buffer_);
    else
      buffer_.clear();
    start_ = 0;
  }
  size_t bytes = 0;
  if (pending() == 0) {
    // Straight from the input: only an unfinished PDU is kept.
    if (input.size() >= kPduHeaderSize) {
      if (!total(input.data(), bytes)) return Status::Malformed;
      if (input.size() >= bytes) {
        pdu = input.first(bytes);
        input = input.subspan(bytes);
        return Status::Pdu;
      }
    }
    fill(input, input.size());
    return Status::NeedMore;
  }
  // A PDU begun in the buffer is completed there.
  if (!fill(input, std::max(pending(), kPduHeaderSize))) return Status::NeedMore;
  if (!total(&buffer_[start_], bytes)) return Status::Malformed;
  // The whole PDU at once (address space until written): no doubling copies of a long one.
  if (buffer_.capacity() < start_ + bytes) buffer_.reserve(start_ + bytes);
  if (!fill(input, std::max(pending(), bytes))) return Status::NeedMore;
  pdu = std::span<const uint8_t>(buffer_).subspan(start_, bytes);
  start_ += bytes;
  return Status::Pdu;
}

void PduReader::reset() {
  std::vector<uint8_t>().swap(buffer_);
  start_ = 0;
  malformed_ = false;
}

}  // namespace velmora::network
