#pragma once
// The association as service class user: requesting it, C-ECHO and C-STORE of the control's data
// set, release, and the PS3.8 state machine over ScuState. Blocking members wait through the
// port; in non-blocking mode the answers come back through onConnected and onPdu.

#include <cstdint>
#include <string>
#include <vector>

#include "assoc/message_assembler.h"
#include "assoc/ports.h"
#include "dataset/control_data_set.h"
#include "dimse/command_set.h"
#include "dimse/dimse_message.h"
#include "ul/pdu.h"
#include "ul/presentation_context.h"
#include "ul/uid_table.h"

namespace velmora::network {

// Result codes of the user side.
constexpr int32_t kResRequestNotBuilt = 80001;
constexpr int32_t kResAssoNoReply = 80002;
constexpr int32_t kResAssoRejected = 80003;
constexpr int32_t kResAssoAborted = 80004;
constexpr int32_t kResAssoOtherPdu = 80005;
constexpr int32_t kResAssoException = 80006;
constexpr int32_t kResEchoNoReply = 0x80009;
constexpr int32_t kResEchoAborted = 0x80011;
constexpr int32_t kResEchoException = 0x80012;
constexpr int32_t kResEchoSendException = 0x80013;
constexpr int32_t kResNoFileContext = 0x80014;
constexpr int32_t kResStoreNoReply = 0x80015;
constexpr int32_t kResStoreAborted = 0x80016;
constexpr int32_t kResStoreException = 0x80018;
constexpr int32_t kResStoreSendException = 80019;
constexpr int32_t kResReleaseNoReply = 80020;
constexpr int32_t kResReleaseDataInstead = 80021;
constexpr int32_t kResReleaseBadReply = 80022;
constexpr int32_t kResReleaseAborted = 80023;
constexpr int32_t kResReleaseBadAbort = 80024;
constexpr int32_t kResReleaseOtherPdu = 80025;
constexpr int32_t kResReleaseException = 80026;

constexpr int32_t kScuBlocking = 0;
constexpr int32_t kScuNonBlocking = 1;

struct ScuSettings {
  std::string host;
  uint16_t port = 104;
  std::string calledAETitle;
  std::string impleClassUid;
  std::string impleVersionName;
  uint32_t maxPduLength = 16384;
  int32_t artimTimeout = 0;
  int32_t readTimeout = 30;
  int32_t writeTimeout = 30;
};

class ScuAssociation {
 public:
  ScuAssociation(UidTable& table, PresentationContexts& contexts, ControlDataSet& data,
                 ScuPort& port, ScuEvents& events);

  int32_t ScuState() const { return state_; }
  const TAssoRjPdu& reject() const { return reject_; }
  const TAbortPdu& abort() const { return abort_; }
  // The C-STORE-RSP or C-ECHO-RSP command set read last.
  const TReceivedMess& lastResponse() const { return response_; }

  int32_t BeginAssoSCU(const std::string& myAETitle, int32_t scuType, const ScuSettings& settings);
  int32_t SendDicomMessage(int32_t messageType);
  int32_t DicomRelease();

  // Socket and timer events of the non-blocking connection.
  void onConnected();
  void onPdu(const std::vector<uint8_t>& pdu);
  void onDisconnected();
  void onSocketError(int32_t errorCode);
  void onArtim();

 private:
  void CloseScu();
  void SendScuAbort();
  void awaitClose();  // state 13 with ARTIM running
  int32_t SendCEchoRq();
  int32_t SendCStoreRq();
  // The command PDU, then the data set's PDUs, one fragment each; fails as the port's send does.
  platform::Result<void> sendMessage(std::span<const uint8_t> commandPdu,
                                     const EncodedDataSet& encoded, uint8_t contextId);
  void takeAccept(const std::vector<uint8_t>& pdu);
  // Bytes of a command or data set per PDV towards the accepted peer.
  uint32_t fragmentSize() const;
  // Blocking: the next PDU; a response's P-DATA-TF PDUs are joined until its command set is
  // whole, which is then in `command` (empty when the PDUs do not make one).
  ScuPort::Wait waitReply(std::vector<uint8_t>& pdu, std::vector<uint8_t>& command);
  // Joins a response PDU; Complete puts the command set into `command`.
  MessageAssembler::Status joinReply(const std::vector<uint8_t>& pdu,
                                     std::vector<uint8_t>& command);

  UidTable& table_;
  PresentationContexts& contexts_;
  ControlDataSet& data_;
  ScuPort& port_;
  ScuEvents& events_;

  int32_t state_ = kStateIdle;
  bool blocking_ = true;
  ScuSettings settings_;
  std::vector<uint8_t> request_;  // the encoded A-ASSOCIATE-RQ
  TAssoPdu requestPdu_;
  TAssoPdu accept_;
  TAssoRjPdu reject_;
  TAbortPdu abort_;
  TCEchoRqMess echoRq_;
  TCStoreRqMess storeRq_;
  TReceivedMess response_;
  MessageAssembler replies_;
  MessageIdCounter messageIds_;
};

}  // namespace velmora::network
