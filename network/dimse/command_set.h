#pragma once
// DIMSE command sets as element lists: the four templates the control sends, and the list of a
// received command. Command sets are implicit VR little endian, group 0000 only; every value is
// held as its little-endian bytes, as a data set holds them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dicom/core/dcm_elem.h"

namespace velmora::network {

// Command element tags.
constexpr uint32_t kCommandGroupLengthTag = 0x00000000u;
constexpr uint32_t kAffectedSopClassUidTag = 0x00000002u;
constexpr uint32_t kCommandFieldTag = 0x00000100u;
constexpr uint32_t kMessageIdTag = 0x00000110u;
constexpr uint32_t kMessageIdRespondedToTag = 0x00000120u;
constexpr uint32_t kPriorityTag = 0x00000700u;
constexpr uint32_t kDataSetTypeTag = 0x00000800u;
constexpr uint32_t kStatusTag = 0x00000900u;
constexpr uint32_t kAffectedSopInstanceUidTag = 0x00001000u;
constexpr uint32_t kMoveOriginatorAETitleTag = 0x00001030u;
constexpr uint32_t kMoveOriginatorMessageIdTag = 0x00001031u;

// Command fields.
constexpr uint16_t kCStoreRq = 0x0001;
constexpr uint16_t kCStoreRsp = 0x8001;
constexpr uint16_t kCEchoRq = 0x0030;
constexpr uint16_t kCEchoRsp = 0x8030;

constexpr uint16_t kDataSetPresent = 0x0000;
constexpr uint16_t kNoDataSet = 0x0101;
constexpr uint16_t kPriorityHigh = 0x0001;

inline constexpr std::string_view kVerificationUid = "1.2.840.10008.1.1";

// Bytes of the group length element itself: tag, length and its 4-byte value.
constexpr int32_t kGroupLengthElemSize = 12;

// An element list with a cursor; owns its elements.
class CommandMess : public dicom::TDcmElemList {
 public:
  // Encoded size: value length + 8 over the elements.
  int32_t GetLength() const;

  // Tag, length and value of each element in list order, little endian, no VR.
  std::vector<uint8_t> encode() const;

  const dicom::TDcmElem* find(uint32_t tag) const;
  dicom::TDcmElem* find(uint32_t tag);

  // First byte + 256 x second byte of the element's value; empty when the element is absent or
  // shorter than two bytes.
  std::optional<uint16_t> uint16Value(uint32_t tag) const;

  // Replace the value of an element of the list (appended when absent).
  void setUInt16(uint32_t tag, uint16_t value);
  void setUInt32(uint32_t tag, uint32_t value);
  void setBytes(uint32_t tag, std::vector<uint8_t> value);
  // A UID or AE title, with one blank appended when its length is odd.
  void setText(uint32_t tag, std::string_view text);
  // Appends an element after the last one, whatever the list already holds.
  void appendBytes(uint32_t tag, std::vector<uint8_t> value);

  // Sets (0000,0000) to the size of the elements after it.
  void updateGroupLength();

 protected:
  void appendUInt16(uint32_t tag, uint16_t value);
  void appendUInt32(uint32_t tag, uint32_t value);
  void appendText(uint32_t tag, std::string_view text);
};

class TCEchoRqMess : public CommandMess {
 public:
  TCEchoRqMess();
};

class TCEchoRspMess : public CommandMess {
 public:
  TCEchoRspMess();
};

class TCStoreRqMess : public CommandMess {
 public:
  TCStoreRqMess();
};

class TCStoreRspMess : public CommandMess {
 public:
  TCStoreRspMess();
  // Rebuilds the template.
  void Reset();
};

class TReceivedMess : public CommandMess {
 public:
  void Clear();
};

}  // namespace velmora::network
