/*
 * Builds DIMSE command sets as element lists whose values are little-endian bytes and whose VR
 * comes from the dictionary by tag. The templates append their elements with a group length fitted
 * to their starting values. The set methods replace the first element of a tag in place, or append
 * it, and encode writes tag, length and value for each element. The group length is never
 * recomputed by itself, so updateGroupLength must follow any edit that changes a value's size.
 */
#include "dimse/command_set.h"

#include <algorithm>

#include "dicom/core/dcm_data_dict.h"
#include "dicom/core/dcmelemfun.h"
#include "ul/comm_fun.h"

namespace velmora::network {

using dicom::TDcmElem;

namespace {

TDcmElem makeElem(uint32_t tag, std::vector<uint8_t> value) {
  TDcmElem elem;
  elem.Tag = tag;
  elem.VR = std::string(dicom::GetVRByTag(tag));
  elem.VL = static_cast<int32_t>(value.size());
  elem.VF = std::move(value);
  return elem;
}

std::vector<uint8_t> uint16Bytes(uint16_t value) {
  std::vector<uint8_t> bytes(2);
  PutUInt16LE(bytes.data(), value);
  return bytes;
}

std::vector<uint8_t> uint32Bytes(uint32_t value) {
  std::vector<uint8_t> bytes(4);
  PutUInt32LE(bytes.data(), value);
  return bytes;
}

// A text value of even length: a UID padded with a NUL, any other text with a blank.
std::vector<uint8_t> paddedText(uint32_t tag, std::string_view text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  // The pad byte follows the tag's dictionary VR: a 17-character UID such as the verification UID
  // becomes 18 bytes ending in 0, while an odd-length AE title gets a trailing blank.
  if (bytes.size() % 2 != 0) bytes.push_back(dicom::GetVRByTag(tag) == "UI" ? 0 : ' ');
  return bytes;
}

}  // namespace

// Each element counts 8 header bytes plus its VL, summed in 64 bits and cut to 32 at the end; the
// C-ECHO-RQ template gives 12 + 26 + 10 + 10 + 10 = 68.
int32_t CommandMess::GetLength() const {
  int64_t length = 0;
  for (const TDcmElem& elem : ElemList) length += int64_t{elem.VL} + 8;
  return static_cast<int32_t>(length);
}

// The reserve fits exactly because each element writes 8 header bytes plus VF, and VL is kept
// equal to VF's size; elements go out in list order, unsorted by tag.
std::vector<uint8_t> CommandMess::encode() const {
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(GetLength()));
  for (const TDcmElem& elem : ElemList) {
    appendUInt16LE(out, dicom::GroupOfTag(elem.Tag));
    appendUInt16LE(out, dicom::ElementOfTag(elem.Tag));
    appendUInt32LE(out, static_cast<uint32_t>(elem.VL));
    out.insert(out.end(), elem.VF.begin(), elem.VF.end());
  }
  return out;
}

const TDcmElem* CommandMess::find(uint32_t tag) const {
  auto it = std::find_if(ElemList.begin(), ElemList.end(),
                         [tag](const TDcmElem& e) { return e.Tag == tag; });
  return it == ElemList.end() ? nullptr : &*it;
}

TDcmElem* CommandMess::find(uint32_t tag) {
  return const_cast<TDcmElem*>(static_cast<const CommandMess*>(this)->find(tag));
}

// Only the first two bytes are read, so a 4-byte value yields its low half.
std::optional<uint16_t> CommandMess::uint16Value(uint32_t tag) const {
  const TDcmElem* elem = find(tag);
  if (elem == nullptr || elem->VF.size() < 2) return std::nullopt;
  return GetUInt16LE(elem->VF.data());
}

// An existing element keeps its list position and VR, and a new one goes last.
void CommandMess::setBytes(uint32_t tag, std::vector<uint8_t> value) {
  if (TDcmElem* elem = find(tag)) {
    elem->VL = static_cast<int32_t>(value.size());
    elem->VF = std::move(value);
  } else {
    ElemList.push_back(makeElem(tag, std::move(value)));
  }
}

void CommandMess::appendBytes(uint32_t tag, std::vector<uint8_t> value) {
  ElemList.push_back(makeElem(tag, std::move(value)));
}

void CommandMess::setUInt16(uint32_t tag, uint16_t value) { setBytes(tag, uint16Bytes(value)); }
void CommandMess::setUInt32(uint32_t tag, uint32_t value) { setBytes(tag, uint32Bytes(value)); }
void CommandMess::setText(uint32_t tag, std::string_view text) {
  setBytes(tag, paddedText(tag, text));
}

// Total length less the 12 bytes of (0000,0000) itself: for the echo request 68 - 12 = 56, the
// constructor's value.
void CommandMess::updateGroupLength() {
  setUInt32(kCommandGroupLengthTag, static_cast<uint32_t>(GetLength() - kGroupLengthElemSize));
}

void CommandMess::appendUInt16(uint32_t tag, uint16_t value) {
  appendBytes(tag, uint16Bytes(value));
}
void CommandMess::appendUInt32(uint32_t tag, uint32_t value) {
  appendBytes(tag, uint32Bytes(value));
}
void CommandMess::appendText(uint32_t tag, std::string_view text) {
  appendBytes(tag, paddedText(tag, text));
}

// 56 is 26 for the padded verification UID plus 10 for each 2-byte element; setting only the
// message id later keeps it correct.
TCEchoRqMess::TCEchoRqMess() {
  appendUInt32(kCommandGroupLengthTag, 56);
  appendText(kAffectedSopClassUidTag, kVerificationUid);
  appendUInt16(kCommandFieldTag, kCEchoRq);
  appendUInt16(kMessageIdTag, 0);
  appendUInt16(kDataSetTypeTag, kNoDataSet);
}

TCEchoRspMess::TCEchoRspMess() {
  appendUInt32(kCommandGroupLengthTag, 66);
  appendText(kAffectedSopClassUidTag, kVerificationUid);
  appendUInt16(kCommandFieldTag, kCEchoRsp);
  appendUInt16(kMessageIdRespondedToTag, 1);
  appendUInt16(kDataSetTypeTag, kNoDataSet);
  appendUInt16(kStatusTag, 0);
}

// 74 counts each empty text as 8 header bytes and each of the five 2-byte values as 10; the UIDs
// set later change it.
TCStoreRqMess::TCStoreRqMess() {
  appendUInt32(kCommandGroupLengthTag, 74);
  appendText(kAffectedSopClassUidTag, "");
  appendUInt16(kCommandFieldTag, kCStoreRq);
  appendUInt16(kMessageIdTag, 0);
  appendUInt16(kPriorityTag, kPriorityHigh);
  appendUInt16(kDataSetTypeTag, kDataSetPresent);
  appendText(kAffectedSopInstanceUidTag, "");
  appendText(kMoveOriginatorAETitleTag, "");
  appendUInt16(kMoveOriginatorMessageIdTag, 0);
}

TCStoreRspMess::TCStoreRspMess() { Reset(); }

// Clearing first lets a reused response start from the template without the previous request's
// UIDs; 56 is two empty UIDs at 8 plus four 2-byte values at 10.
void TCStoreRspMess::Reset() {
  ElemList.clear();
  CurIndex = -1;
  appendUInt32(kCommandGroupLengthTag, 56);
  appendText(kAffectedSopClassUidTag, "");
  appendUInt16(kCommandFieldTag, kCStoreRsp);
  appendUInt16(kMessageIdRespondedToTag, 0);
  appendUInt16(kDataSetTypeTag, kNoDataSet);
  appendUInt16(kStatusTag, 0);
  appendText(kAffectedSopInstanceUidTag, "");
}

void TReceivedMess::Clear() {
  ElemList.clear();
  CurIndex = -1;
}

}  // namespace velmora::network
