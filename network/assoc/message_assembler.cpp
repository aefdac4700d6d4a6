/*
 * Joins one DIMSE message from P-DATA-TF PDUs: feed checks each PDU's header and length, walks its
 * items and appends each fragment to the command or data set buffer. The first item fixes the
 * presentation context. Data set fragments are taken only after the command set has finished,
 * parsed whole and said a data set follows. Any fault sets failed_, so every later feed fails
 * until reset. append keeps both buffers together under limit_.
 */
#include "assoc/message_assembler.h"

#include <algorithm>
#include <new>

#include "dimse/command_set.h"
#include "dimse/dimse_message.h"
#include "ul/comm_fun.h"
#include "ul/pdu.h"

namespace velmora::network {

uint64_t MessageAssembler::grownCapacity(uint64_t capacity, uint64_t needed, uint64_t limit) {
  // The capacity > limit / 2 test keeps the doubling from overflowing. With a limit of 10 MiB:
  // capacity 1000 and needed 1500 give 2000; capacity 600 KiB doubles past kDirectGrowthBytes, so
  // the whole limit is returned.
  const uint64_t doubled = std::max(capacity > limit / 2 ? limit : capacity * 2, needed);
  return doubled > kDirectGrowthBytes ? limit : std::min(doubled, limit);
}

void MessageAssembler::reset() {
  contextId_ = 0;
  commandDone_ = false;
  expectDataSet_ = false;
  failed_ = false;
  // Swapping with an empty buffer gives the capacity back, which clear would keep.
  std::vector<uint8_t>().swap(command_);
  dicom::FrameBytes().swap(dataSet_);
}

void MessageAssembler::adopt(dicom::FrameBytes buffer) {
  // clear keeps the capacity, so the next data set is written into memory already in use.
  buffer.clear();
  dataSet_ = std::move(buffer);
}

MessageAssembler::Status MessageAssembler::fail() {
  failed_ = true;
  return Status::Error;
}

template <typename Bytes>
bool MessageAssembler::append(Bytes& to, std::span<const uint8_t> fragment) {
  const uint64_t needed = uint64_t{to.size()} + fragment.size();
  if (needed > to.capacity()) {
    const uint64_t room =
        limit_ - (static_cast<const void*>(&to) == &command_ ? dataSet_.size() : command_.size());
    try {
      to.reserve(static_cast<size_t>(grownCapacity(to.capacity(), needed, room)));
    } catch (const std::bad_alloc&) {
      try {  // no room for the limit at once: just what is needed now, doubled
        to.reserve(
            static_cast<size_t>(std::min(std::max(needed, uint64_t{to.capacity()} * 2), room)));
      } catch (const std::bad_alloc&) {
        return false;
      }
    }
  }
  to.insert(to.end(), fragment.begin(), fragment.end());
  return true;
}

MessageAssembler::Status MessageAssembler::feed(std::span<const uint8_t> pdu) {
  if (failed_ || pdu.size() < kPduHeaderSize || pdu[0] != uint8_t(PduType::DataTf)) return fail();
  // The length field at byte 2 must match exactly the bytes that follow the header.
  if (GetUInt32BE(pdu.data() + 2) != pdu.size() - kPduHeaderSize) return fail();
  size_t pos = kPduHeaderSize;
  bool complete = false;
  while (pos < pdu.size()) {
    if (complete || pdu.size() - pos < 6) return fail();  // bytes after the last fragment
    const uint32_t itemLength = GetUInt32BE(pdu.data() + pos);
    // itemLength counts the context byte and the header byte, so it is at least 2, and it must fit
    // in what follows its own 4 length bytes.
    if (itemLength < 2 || itemLength > pdu.size() - pos - 4) return fail();
    const uint8_t context = pdu[pos + 4];
    const uint8_t header = pdu[pos + 5];
    // The first item sets the context for the whole message; context 0 is refused.
    if (contextId_ == 0) contextId_ = context;
    if (context != contextId_ || context == 0) return fail();
    const auto fragment = pdu.subspan(pos + 6, itemLength - 2);
    const bool isCommand = header & kMchCommandBit;
    const bool last = header & kMchLastBit;
    if (isCommand && commandDone_) return fail();
    if (!isCommand && (!commandDone_ || !expectDataSet_)) return fail();
    // The limit is checked before append, so an oversized fragment is refused without growing a
    // buffer.
    if (uint64_t{command_.size()} + dataSet_.size() + fragment.size() > limit_ ||
        !(isCommand ? append(command_, fragment) : append(dataSet_, fragment))) {
      failed_ = true;
      return Status::TooLarge;
    }
    if (isCommand && last) {
      commandDone_ = true;
      // A command set that does not parse whole is refused now, not taken as "a data set
      // follows".
      TReceivedMess parsed;
      const ParsedCommand command = ParseCommand(command_, parsed);
      if (command.commandField == -1 || command.dataSetStart != command_.size()) return fail();
      // Any data set type other than kNoDataSet makes the message wait for data set fragments.
      expectDataSet_ = parsed.uint16Value(kDataSetTypeTag) != kNoDataSet;
      complete = !expectDataSet_;
    } else if (!isCommand) {
      complete = last;
    }
    pos += 4 + itemLength;
  }
  return complete ? Status::Complete : Status::NeedMore;
}

}  // namespace velmora::network
