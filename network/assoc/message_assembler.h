#pragma once
// Joins one DIMSE message from the P-DATA-TF PDUs that carry it, fed one PDU at a time: the
// command fragments, then (unless the command says none follows) the data set fragments, all
// under one presentation context.

#include <cstdint>
#include <span>
#include <vector>

#include "dicom/core/frame_bytes.h"

namespace velmora::network {

class MessageAssembler {
 public:
  enum class Status { NeedMore, Complete, Error, TooLarge };

  // A buffer that would grow past this size is reserved at the limit at once (address space, not
  // memory, until it is written): with no doubling copies, whose freed steps the allocator may
  // keep, a large message holds about its own size in memory.
  static constexpr uint64_t kDirectGrowthBytes = uint64_t{1} << 20;

  // The capacity a buffer of `capacity` bytes grows to for `needed` bytes: doubled while small,
  // then `limit`; never more than `limit` (needed <= limit).
  static uint64_t grownCapacity(uint64_t capacity, uint64_t needed, uint64_t limit);

  // The most bytes one message (command and data set) may hold; more fails with TooLarge.
  void setLimit(uint64_t bytes) { limit_ = bytes; }

  // One whole P-DATA-TF PDU, header included. A command set that does not parse is an Error.
  Status feed(std::span<const uint8_t> pdu);

  uint8_t contextId() const { return contextId_; }
  const std::vector<uint8_t>& command() const { return command_; }
  dicom::FrameBytes& dataSet() { return dataSet_; }
  // Bytes held for the message being joined (its buffers' capacity).
  uint64_t heldBytes() const { return command_.capacity() + dataSet_.capacity(); }
  // Forgets the message and gives its memory back.
  void reset();
  // Takes `buffer` (emptied, its memory kept) to receive the next message's data set into.
  void adopt(dicom::FrameBytes buffer);

 private:
  Status fail();
  // Appends within the limit; false when the memory cannot be had.
  template <typename Bytes>
  bool append(Bytes& to, std::span<const uint8_t> fragment);

  uint8_t contextId_ = 0;
  bool commandDone_ = false;
  bool expectDataSet_ = false;
  bool failed_ = false;
  uint64_t limit_ = UINT64_MAX;
  std::vector<uint8_t> command_;
  dicom::FrameBytes dataSet_;
};

}  // namespace velmora::network
