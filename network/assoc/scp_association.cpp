#include "assoc/scp_association.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "dimse/dimse_message.h"
#include "ul/codes.h"
#include "ul/comm_fun.h"
#include "ul/pdu_codec.h"

namespace velmora::network {

namespace {

constexpr int32_t kStateStopped = 0;
constexpr int32_t kStateListening = 1;
constexpr int32_t kStateAwaitingRequest = 2;
constexpr int32_t kStateAnsweringRelease = 8;
constexpr uint16_t kCGetRq = 0x0010;
constexpr uint16_t kCFindRq = 0x0020;
constexpr uint16_t kCMoveRq = 0x0021;
constexpr uint16_t kCCancelRq = 0x0FFF;
// The largest request or other non-data PDU taken whatever the maximum length.
constexpr uint32_t kMinPduCap = 64 * 1024;

std::string commandText(const TReceivedMess& command, uint32_t tag) {
  const dicom::TDcmElem* e = command.find(tag);
  return e ? trimUidText(std::string(e->VF.begin(), e->VF.end())) : std::string();
}

// The longest PDU taken. A maximum length of 0 announces no limit: one PDU may then carry a
// whole message up to the message cap (its items' headers beside it).
uint32_t pduCap(uint32_t maxPduLength, uint64_t maxMessageBytes) {
  if (maxPduLength == 0)
    return static_cast<uint32_t>(std::min<uint64_t>(maxMessageBytes + kMinPduCap, UINT32_MAX));
  return std::max(maxPduLength, kMinPduCap);
}

}  // namespace

ScpAssociation::ScpAssociation(UidTable& table, ControlDataSet& data, SaveMetaSource& received,
                               ScpPort& port, ScpEvents& events)
    : table_(table), data_(data), received_(received), port_(port), events_(events) {}

void ScpAssociation::startArtim() {
  if (settings_.artimTimeout > 0) port_.startArtim(settings_.artimTimeout * 1000);
}

void ScpAssociation::startReadTimer() {
  if (settings_.readTimeout > 0)
    port_.startReadTimer(std::min(settings_.readTimeout, INT32_MAX / 1000) * 1000);
}

// The next PDU's bound, cut to what is left of the message's.
void ScpAssociation::startPduTimer() {
  if (settings_.readTimeout <= 0) return;
  const int64_t timeoutMs = int64_t{settings_.readTimeout} * 1000;
  int64_t ms = std::min<int64_t>(timeoutMs * kPduTimeouts, INT32_MAX);
  if (messageStarted_) {
    const int64_t boundMs =
        timeoutMs * kMessageTimeouts + int64_t(messageBytes_ * 1000 / kMinMessageBytesPerSecond);
    const int64_t spentMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - messageStart_)
                                .count();
    ms = std::clamp<int64_t>(boundMs - spentMs, 0, ms);
  }
  port_.startPduTimer(static_cast<int>(ms));
}

void ScpAssociation::stopTimers() {
  port_.stopReadTimer();
  port_.stopPduTimer();
}

// What is still to be sent when a connection closes has the write time-out to go out.
int ScpAssociation::lingerMs() const {
  return settings_.writeTimeout > 0 ? std::min(settings_.writeTimeout, INT32_MAX / 1000) * 1000 : 0;
}

int32_t ScpAssociation::BeginAssoSCP(const std::string& myAETitle, uint16_t port, int32_t scpType,
                                     const ScpSettings& settings) {
  SCPAbort();
  table_.setOwnAeTitle(myAETitle);
  if (scpType != 1) return kResFailed;
  settings_ = settings;
  if (!port_.listen(port).succeeded()) {
    SCPAbort();
    return kResCannotListen;
  }
  state_ = kStateListening;
  return kResOk;
}

void ScpAssociation::SCPAbort() {
  port_.stopListening();
  port_.stopArtim();
  current_ = -1;
  queue_.clear();
  reader_.reset();
  assembler_.reset();
  state_ = kStateStopped;
}

void ScpAssociation::onConnected(int peer) {
  if (state_ == kStateStopped) return port_.close(peer, lingerMs());
  queue_.push_back(peer);
  if (current_ == -1) makeCurrent(peer);
}

void ScpAssociation::makeCurrent(int peer) {
  current_ = peer;
  closing_ = false;
  reader_ = PduReader({pduCap(settings_.maxPduLength, maxMessageBytes_)});
  assembler_.reset();
  messageStarted_ = false;
  assembler_.setLimit(maxMessageBytes_);
  state_ = kStateAwaitingRequest;
  events_.OnSCPBeginAsso();
  if (current_ != peer) return;  // the host stopped or moved on inside the event
  startArtim();
  port_.serve(peer);
}

void ScpAssociation::onDisconnected(int peer) {
  const bool wasCurrent = peer == current_;
  if (wasCurrent) {
    port_.stopArtim();
    stopTimers();
    reader_.reset();
    assembler_.reset();
    current_ = -1;
    events_.OnSCPEndAsso();
  }
  queue_.erase(std::remove(queue_.begin(), queue_.end(), peer), queue_.end());
  if (state_ == kStateStopped) return;
  if (current_ != -1) return;
  if (queue_.empty()) {
    state_ = kStateListening;
    return;
  }
  makeCurrent(queue_.front());
}

void ScpAssociation::onSocketError(int peer, int32_t errorCode, bool isDisconnect) {
  if (!isDisconnect) return events_.OnError(errorCode);
  if (peer == current_) return closeCurrent();
  port_.close(peer, lingerMs());
}

void ScpAssociation::onArtim() {
  port_.stopArtim();
  closeCurrent();
}

// An associated peer silent for the read time-out (gone, or stalled inside a message), one
// whose PDU trickles in for longer than kPduTimeouts of them, or one whose message outlasts its
// bound however steadily its PDUs come, is aborted, so that the peers behind it are served.
void ScpAssociation::onReadTimeout() {
  stopTimers();
  if (current_ == -1 || state_ != kStateEstablished) return;
  assembler_.reset();
  abortCurrent();
}

void ScpAssociation::onPduTimeout() { onReadTimeout(); }

// Nothing the peer sent after this point is handled: the rest of the read is dropped.
void ScpAssociation::closeCurrent() {
  port_.stopArtim();
  stopTimers();
  reader_.reset();
  assembler_.reset();
  if (current_ == -1 || closing_) return;
  closing_ = true;
  port_.close(current_, lingerMs());
}

void ScpAssociation::abortCurrent() {
  if (current_ == -1 || closing_) return;
  port_.send(current_, encodeAbort({2, 0}));
  state_ = kStateAwaitingClose;
  closeCurrent();
}

void ScpAssociation::onBytes(int peer, std::span<const uint8_t> bytes) {
  if (peer != current_ || closing_ || state_ == kStateStopped) return;
  // Every read ends a silence; only a whole PDU ends the trickle bound.
  if (state_ == kStateEstablished) startReadTimer();
  std::span<const uint8_t> pdu;
  for (;;) {
    if (peer != current_ || closing_) return;  // closed or aborted meanwhile
    const PduReader::Status status = reader_.take(bytes, pdu);
    if (status == PduReader::Status::NeedMore) return;
    if (status == PduReader::Status::Malformed) return abortCurrent();
    if (state_ == kStateEstablished) startPduTimer();
    onPdu(pdu);
    // The time spent on the PDU here is not the peer's silence; a message is bounded as a whole.
    if (peer == current_ && !closing_ && state_ == kStateEstablished) {
      startReadTimer();
      if (messageStarted_) startPduTimer();
    }
  }
}

void ScpAssociation::onPdu(std::span<const uint8_t> pdu) {
  const uint8_t type = pdu[0];
  const auto is = [type](PduType t) { return type == uint8_t(t); };
  switch (state_) {
    case kStateAwaitingRequest:
      if (is(PduType::AssociateRq)) return answerRequest(pdu);
      if (is(PduType::Abort)) return closeCurrent();
      return abortCurrent();
    case kStateEstablished:
      if (is(PduType::DataTf)) {
        if (!messageStarted_) {
          messageStarted_ = true;
          messageStart_ = std::chrono::steady_clock::now();
          messageBytes_ = 0;
        }
        messageBytes_ += pdu.size();
        const MessageAssembler::Status status = assembler_.feed(pdu);
        if (status != MessageAssembler::Status::NeedMore) messageStarted_ = false;
        switch (status) {
          case MessageAssembler::Status::NeedMore:
            return;
          case MessageAssembler::Status::Complete:
            return dispatch();
          case MessageAssembler::Status::Error:
            return cannotTake();
          case MessageAssembler::Status::TooLarge:
            assembler_.reset();
            events_.OnError(EMSGSIZE);
            return abortCurrent();
        }
      }
      if (is(PduType::ReleaseRq) && pdu.size() == kShortPduSize) {
        stopTimers();
        assembler_.reset();
        messageStarted_ = false;
        state_ = kStateAnsweringRelease;
        port_.send(current_, encodeRelease({PduType::ReleaseRp}));
        state_ = kStateAwaitingClose;
        return startArtim();
      }
      if (is(PduType::Abort)) return closeCurrent();
      return abortCurrent();
    case kStateAwaitingClose:
      if (type >= 0x02 && type <= 0x06) return;
      if (is(PduType::Abort)) return closeCurrent();
      return abortCurrent();
    default:
      if (is(PduType::Abort)) return closeCurrent();
      return abortCurrent();
  }
}

void ScpAssociation::answerRequest(std::span<const uint8_t> pdu) {
  port_.stopArtim();
  TAssoPdu request;
  bool invalid = false;
  if (GetAssoRqMessage(pdu, request, invalid) != 0) return abortCurrent();
  AssociationSettings own{
      {}, settings_.impleClassUid, settings_.impleVersionName, settings_.maxPduLength};
  platform::Result<AcceptAssoResult> answer =
      AcceptAsso(settings_.acceptAETitles, request, table_, own);
  if (!answer.succeeded()) return abortCurrent();
  AcceptAssoResult& result = *answer;
  port_.send(current_, result.reply);
  if (result.nextState == kStateAnsweringRequest) {
    request_ = std::move(request);
    accept_ = std::move(result.accept);
    state_ = kStateEstablished;
    startReadTimer();
    startPduTimer();
    return;
  }
  state_ = kStateAwaitingClose;
  startArtim();
}

uint32_t ScpAssociation::fragmentSize() const {
  return FragmentSize(request_.userInfo.maxLength, settings_.maxPduLength);
}

void ScpAssociation::cannotTake() {
  assembler_.reset();
  int32_t status = kScpStatusCannotTake;
  events_.OnSCPReceiveMessage(-1, status);
  abortCurrent();
}

void ScpAssociation::dispatch() {
  const std::optional<AcceptedContext> context =
      FindAcceptedContext(accept_, assembler_.contextId(), table_);
  if (!context) return cannotTake();
  const int field = ParseCommand(assembler_.command(), command_).commandField;
  const int peer = current_;
  if (field == kCStoreRq) {
    contextId_ = context->contextId;
    tranSyn_ = trimUidText(context->transferSyntaxUid);
    if (data_.LoadReceivedDataSet(std::move(assembler_.dataSet()), 0,
                                  context->transferSyntaxCode) != 0)
      return cannotTake();
    assembler_.reset();
    // The next message goes into memory already in use: a fresh buffer would be faulted in anew.
    assembler_.adopt(data_.takeSpareBuffer());
    received_.received = true;
    received_.sopClassUid = commandText(command_, kAffectedSopClassUidTag);
    received_.sopInstanceUid = commandText(command_, kAffectedSopInstanceUidTag);
    received_.impleClassUid = trimUidText(request_.userInfo.impleClassUid.value);
    received_.impleVersionName = request_.userInfo.impleVerName.value;
    received_.calledAETitle = request_.calledAETitle;
    int32_t status = kScpStatusPending;
    stopTimers();  // the host's time is not the peer's, even in an event loop of the host's own
    events_.OnSCPReceiveMessage(kMessageStore, status);
    if (peer != current_ || state_ != kStateEstablished) return;  // the host ended it meanwhile
    storeRsp_.Reset();
    if (completeCStoreRsp(storeRsp_, command_, static_cast<uint16_t>(status)).succeeded())
      port_.send(current_, buildCommandPdu(storeRsp_.encode(), contextId_, fragmentSize()));
    startReadTimer();  // the host's time is not the peer's
    startPduTimer();
    return;
  }
  assembler_.reset();
  if (field == kCEchoRq) {
    contextId_ = context->contextId;
    int32_t status = 0;
    stopTimers();
    events_.OnSCPReceiveMessage(kMessageEcho, status);
    if (peer != current_ || state_ != kStateEstablished) return;
    if (completeCEchoRsp(echoRsp_, command_).succeeded())
      port_.send(current_, buildCommandPdu(echoRsp_.encode(), contextId_, fragmentSize()));
    startReadTimer();
    startPduTimer();
    return;
  }
  if (field == kCGetRq || field == kCFindRq || field == kCMoveRq || field == kCCancelRq) return;
  cannotTake();
}

}  // namespace velmora::network
