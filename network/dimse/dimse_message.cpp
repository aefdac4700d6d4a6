/*
 * Reads received DIMSE commands and completes the outgoing templates. ParseCommand walks group
 * 0000 elements from the start of a joined message into a TReceivedMess and stops at the first
 * element of another group, which marks where the data set begins. The readers and response
 * builders then look values up in that list, while the completers set ids and UIDs and rerun
 * updateGroupLength whenever a UID's length can change.
 */
#include "dimse/dimse_message.h"

#include <algorithm>

#include "dicom/core/dcmelemfun.h"
#include "dicom/core/new_uid.h"
#include "ul/codes.h"
#include "ul/comm_fun.h"

namespace velmora::network {

namespace {

constexpr uint32_t kSopInstanceUidTag = 0x00080018u;
constexpr uint16_t kCommandGroup = 0x0000;

// Cut at NUL and stripped; a value of blanks only is empty.
std::string uidText(const dicom::TDcmElem* elem) {
  // A missing element gives empty text, which never equals the verification UID checked in
  // ReadCEchoRsp.
  if (elem == nullptr) return {};
  std::string text = dicom::TrimBlanks(dicom::ElemValueToStr(*elem));
  if (text.find_first_not_of(' ') == std::string::npos) text.clear();
  return text;
}

}  // namespace

ParsedCommand ParseCommand(std::span<const uint8_t> message, TReceivedMess& received) {
  received.Clear();
  ParsedCommand parsed;
  const size_t total = message.size();
  size_t pos = 0;
  while (pos < total) {
    // With fewer than 4 bytes left, or with a truncated header or value below, parsing stops
    // without setting the data set position or command field, though the elements read so far stay
    // in `received`.
    if (total - pos < 4) return parsed;
    const uint16_t group = GetUInt16LE(&message[pos]);
    // The first element outside group 0000 ends the command; for a C-ECHO-RQ with no data set the
    // loop instead runs to the end, so dataSetLength is 0.
    if (group != kCommandGroup) break;
    if (total - pos < 8) return parsed;
    const uint32_t tag = dicom::PackTag(group, GetUInt16LE(&message[pos + 2]));
    const uint32_t length = GetUInt32LE(&message[pos + 4]);
    pos += 8;
    if (length > total - pos) return parsed;
    const auto first = message.begin() + static_cast<std::ptrdiff_t>(pos);
    received.appendBytes(tag,
                         std::vector<uint8_t>(first, first + static_cast<std::ptrdiff_t>(length)));
    pos += length;
  }
  // Every element is kept as received, a repeated tag too; lookups find the first.
  parsed.dataSetStart = pos;
  parsed.dataSetLength = total - pos;
  if (const auto field = received.uint16Value(kCommandFieldTag)) parsed.commandField = *field;
  return parsed;
}

int32_t GetDataSetType(std::span<const uint8_t> message) {
  TReceivedMess received;
  // Answered from (0000,0800) even when the command field is missing.
  if (ParseCommand(message, received).dataSetStart == 0) return -1;
  const auto type = received.uint16Value(kDataSetTypeTag);
  return type ? int32_t{*type} : -1;
}

std::string NewInstanceUid() { return dicom::NewInstanceUid(); }

std::string DataSetInstanceUid(const dicom::TDcmDataSet& dataSet) {
  for (const dicom::TDcmElem& elem : dataSet.ElemList) {
    // Only top-level elements count, so an instance UID inside a sequence item is skipped; the
    // first match wins, and when none is found the text is empty.
    if (elem.ElemLevel == 0 && elem.Tag == kSopInstanceUidTag) return uidText(&elem);
  }
  return {};
}

// Only the 2-byte id changes, so the template's group length stays right.
void completeCEchoRq(TCEchoRqMess& rq, uint16_t messageId) {
  rq.setUInt16(kMessageIdTag, messageId);
}

void completeCStoreRq(TCStoreRqMess& rq, std::string_view sopClassUid,
                      std::string_view sopInstanceUid, uint16_t messageId) {
  rq.setText(kAffectedSopClassUidTag, sopClassUid);
  rq.setText(kAffectedSopInstanceUidTag, sopInstanceUid);
  rq.setUInt16(kMessageIdTag, messageId);
  // Needed because the padded UIDs replace the template's empty values: a 25-character UID adds 26
  // bytes.
  rq.updateGroupLength();
}

namespace {
constexpr const char* kNoMessageId = "the request carries no message id";
}  // namespace

platform::Result<void> completeCEchoRsp(TCEchoRspMess& rsp, const TReceivedMess& request) {
  const auto messageId = request.uint16Value(kMessageIdTag);
  if (!messageId) return platform::failure(kNoMessageId);
  rsp.setUInt16(kMessageIdRespondedToTag, *messageId);
  rsp.setUInt16(kStatusTag, 0);
  return platform::Result<void>();
}

platform::Result<void> completeCStoreRsp(TCStoreRspMess& rsp, const TReceivedMess& request,
                                         uint16_t status) {
  // Reset first, so a failure or an absent UID leaves template values rather than the last
  // response's.
  rsp.Reset();
  const auto messageId = request.uint16Value(kMessageIdTag);
  if (!messageId) return platform::failure(kNoMessageId);
  if (const dicom::TDcmElem* sopClass = request.find(kAffectedSopClassUidTag)) {
    // The request's bytes are copied as received, padding included.
    rsp.setBytes(kAffectedSopClassUidTag, sopClass->VF);
  }
  rsp.setUInt16(kMessageIdRespondedToTag, *messageId);
  if (const dicom::TDcmElem* instance = request.find(kAffectedSopInstanceUidTag)) {
    rsp.setBytes(kAffectedSopInstanceUidTag, instance->VF);
  }
  rsp.updateGroupLength();
  rsp.setUInt16(kStatusTag, status);
  return platform::Result<void>();
}

platform::Result<std::vector<uint8_t>> commandOf(const TDataTfPdu& pdu) {
  std::vector<uint8_t> command;
  for (const TpresDataValueItem& item : pdu.items) {
    // Data fragments are skipped and command fragments are joined until one carries the last bit;
    // a PDU that ends first fails, even with some command bytes gathered.
    if ((item.controlHeader & kMchCommandBit) == 0) continue;
    command.insert(command.end(), item.fragment.begin(), item.fragment.end());
    if (item.controlHeader & kMchLastBit) return command;
  }
  return platform::failure("no whole command in the PDU");
}

int32_t ReadCEchoRsp(std::span<const uint8_t> command, TReceivedMess& received) {
  // Checks run in order: a wrong command field or no status gives kResUnexpectedPdu, a
  // non-verification class gives kResEchoNotVerification, and otherwise the status itself is
  // returned.
  if (ParseCommand(command, received).commandField != kCEchoRsp) return kResUnexpectedPdu;
  const auto status = received.uint16Value(kStatusTag);
  if (!status) return kResUnexpectedPdu;
  if (uidText(received.find(kAffectedSopClassUidTag)) != kVerificationUid) {
    return kResEchoNotVerification;
  }
  return *status;
}

int32_t ReadCStoreRsp(std::span<const uint8_t> command, TReceivedMess& received) {
  if (ParseCommand(command, received).commandField != kCStoreRsp) return kResUnexpectedPdu;
  const auto status = received.uint16Value(kStatusTag);
  return status ? int32_t{*status} : kResUnexpectedPdu;
}

}  // namespace velmora::network
