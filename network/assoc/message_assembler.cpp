#include "assoc/message_assembler.h"

#include "dimse/command_set.h"
#include "dimse/dimse_message.h"
#include "ul/comm_fun.h"
#include "ul/pdu.h"

namespace velmora::network {

void MessageAssembler::reset() {
  contextId_ = 0;
  commandDone_ = false;
  expectDataSet_ = false;
  failed_ = false;
  command_.clear();
  dataSet_.clear();
}

MessageAssembler::Status MessageAssembler::fail() {
  failed_ = true;
  return Status::Error;
}

MessageAssembler::Status MessageAssembler::feed(std::span<const uint8_t> pdu) {
  if (failed_ || pdu.size() < kPduHeaderSize || pdu[0] != uint8_t(PduType::DataTf)) return fail();
  if (GetUInt32BE(pdu.data() + 2) != pdu.size() - kPduHeaderSize) return fail();
  size_t pos = kPduHeaderSize;
  bool complete = false;
  while (pos < pdu.size()) {
    if (complete || pdu.size() - pos < 6) return fail();  // bytes after the last fragment
    const uint32_t itemLength = GetUInt32BE(pdu.data() + pos);
    if (itemLength < 2 || itemLength > pdu.size() - pos - 4) return fail();
    const uint8_t context = pdu[pos + 4];
    const uint8_t header = pdu[pos + 5];
    if (contextId_ == 0) contextId_ = context;
    if (context != contextId_ || context == 0) return fail();
    const auto fragment = pdu.subspan(pos + 6, itemLength - 2);
    if (command_.size() + dataSet_.size() + fragment.size() > limit_) {
      failed_ = true;
      return Status::TooLarge;
    }
    const bool isCommand = header & kMchCommandBit;
    const bool last = header & kMchLastBit;
    if (isCommand) {
      if (commandDone_) return fail();
      command_.insert(command_.end(), fragment.begin(), fragment.end());
      if (last) {
        commandDone_ = true;
        const int32_t type = GetDataSetType(command_);
        expectDataSet_ = type != kNoDataSet;
        complete = !expectDataSet_;
      }
    } else {
      if (!commandDone_ || !expectDataSet_) return fail();
      dataSet_.insert(dataSet_.end(), fragment.begin(), fragment.end());
      complete = last;
    }
    pos += 4 + itemLength;
  }
  return complete ? Status::Complete : Status::NeedMore;
}

}  // namespace velmora::network
