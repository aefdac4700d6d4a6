#pragma once
// Joins one DIMSE message from the P-DATA-TF PDUs that carry it, fed one PDU at a time: the
// command fragments, then (unless the command says none follows) the data set fragments, all
// under one presentation context.

#include <cstdint>
#include <span>
#include <vector>

namespace velmora::network {

class MessageAssembler {
 public:
  enum class Status { NeedMore, Complete, Error, TooLarge };

  // The most bytes one message (command and data set) may hold; more fails with TooLarge.
  void setLimit(uint64_t bytes) { limit_ = bytes; }

  // One whole P-DATA-TF PDU, header included.
  Status feed(std::span<const uint8_t> pdu);

  uint8_t contextId() const { return contextId_; }
  const std::vector<uint8_t>& command() const { return command_; }
  std::vector<uint8_t>& dataSet() { return dataSet_; }
  void reset();

 private:
  Status fail();

  uint8_t contextId_ = 0;
  bool commandDone_ = false;
  bool expectDataSet_ = false;
  bool failed_ = false;
  uint64_t limit_ = UINT64_MAX;
  std::vector<uint8_t> command_;
  std::vector<uint8_t> dataSet_;
};

}  // namespace velmora::network
