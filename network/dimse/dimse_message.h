#pragma once
// Completing the command templates before sending, parsing received command sets, reading
// responses, and the message id and SOP instance UID generators.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "dicom/core/dcm_elem.h"
#include "dimse/command_set.h"
#include "ul/pdu.h"

namespace velmora::network {

struct ParsedCommand {
  int32_t commandField = -1;  // -1: unparsable, or no command field
  size_t dataSetStart = 0;
  size_t dataSetLength = 0;
};

// Parses the command set at the start of a joined message into `received`; the data set
// follows it.
ParsedCommand ParseCommand(std::span<const uint8_t> message, TReceivedMess& received);

// (0000,0800) of the command set at the start of `message`, -1 when absent or unparsable.
int32_t GetDataSetType(std::span<const uint8_t> message);

// Message ids of the user's requests: 1, 2, ... 255, 0, 1, ... shared by C-ECHO and C-STORE.
class MessageIdCounter {
 public:
  uint16_t NextMessageId() { return ++counter_; }

 private:
  uint8_t counter_ = 0;
};

// A new UID under the "2.25." root: a random (version 4) UUID as a decimal number.
std::string NewInstanceUid();

// The data set's own SOP Instance UID (0008,0018) cut and stripped, empty when it has none or
// only blanks.
std::string DataSetInstanceUid(const dicom::TDcmDataSet& dataSet);

void completeCEchoRq(TCEchoRqMess& rq, uint16_t messageId);

// The affected SOP instance UID is the stored data set's own.
void completeCStoreRq(TCStoreRqMess& rq, std::string_view sopClassUid,
                      std::string_view sopInstanceUid, uint16_t messageId);

// Answers `request`; fails when it carries no message id to answer.
platform::Result<void> completeCEchoRsp(TCEchoRspMess& rsp, const TReceivedMess& request);
platform::Result<void> completeCStoreRsp(TCStoreRspMess& rsp, const TReceivedMess& request,
                                         uint16_t status);

// The command set carried by a P-DATA-TF PDU: its command fragments joined; fails when it
// carries no command or not the last command fragment.
platform::Result<std::vector<uint8_t>> commandOf(const TDataTfPdu& pdu);

// Status of a C-ECHO-RSP command set; 0x80010 when its affected SOP class is not Verification,
// 0x80017 when it is not a C-ECHO-RSP with a status.
int32_t ReadCEchoRsp(std::span<const uint8_t> command, TReceivedMess& received);

// Status of a C-STORE-RSP command set; 0x80017 when it is not a C-STORE-RSP with a status.
int32_t ReadCStoreRsp(std::span<const uint8_t> command, TReceivedMess& received);

}  // namespace velmora::network
