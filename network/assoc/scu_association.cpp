/*
 * Runs the requesting side of an association. BeginAssoSCU builds and sends the A-ASSOCIATE-RQ,
 * SendDicomMessage sends a C-ECHO or C-STORE request over an accepted context, and DicomRelease
 * asks for release. In blocking mode each of these waits on the port and turns the answer into a
 * result code. In non-blocking mode they return once they have sent, and onConnected and onPdu
 * then advance state_ and report to the host through events_. replies_ joins a response's
 * P-DATA-TF PDUs until its command set is whole. Failures that drop the connection go through
 * CloseScu, while unexpected PDUs lead to awaitClose, which leaves the ending to the peer or
 * ARTIM.
 */
#include "assoc/scu_association.h"

#include <algorithm>
#include <array>

#include "ul/codes.h"
#include "ul/comm_fun.h"
#include "ul/pdu_codec.h"

namespace velmora::network {

namespace {

// PS3.8 state numbers: 4 waits for the transport connection, 5 for A-ASSOCIATE-AC or -RJ, and 7
// for A-RELEASE-RP. 10 and 12 are the requestor's side of a release collision.
constexpr int32_t kStateAwaitingConnection = 4;
constexpr int32_t kStateAwaitingAccept = 5;
constexpr int32_t kStateAwaitingReleaseRp = 7;
constexpr int32_t kStateCollisionRequestor = 10;
constexpr int32_t kStateCollisionAwaitingLocal = 12;
// A C-ECHO-RSP in one 90-byte PDU: its command set is 78 bytes.
constexpr size_t kEchoResponseCommandSize = 90 - 12;
// The most a response may hold: a command set, with room for a peer's extra elements.
constexpr uint64_t kMaxReplyBytes = 1u << 20;
// A P-DATA-TF PDU's header with that of its one PDV item.
constexpr size_t kDataPduHeaderSize = 12;
// About this many bytes of data PDUs go to the port at once.
constexpr size_t kSendBatchBytes = 256 * 1024;

// An empty PDU reads as type 0, which no PS3.8 PDU type uses, so callers send it to their fallback
// branch.
uint8_t typeOf(const std::vector<uint8_t>& pdu) { return pdu.empty() ? 0 : pdu[0]; }

}  // namespace

ScuAssociation::ScuAssociation(UidTable& table, PresentationContexts& contexts,
                               ControlDataSet& data, ScuPort& port, ScuEvents& events)
    : table_(table), contexts_(contexts), data_(data), port_(port), events_(events) {}

// The 1 MiB cap is set again before each feed. Any outcome other than NeedMore, whether a whole
// command set or a failure, resets replies_, so the next response starts empty.
MessageAssembler::Status ScuAssociation::joinReply(const std::vector<uint8_t>& pdu,
                                                   std::vector<uint8_t>& command) {
  replies_.setLimit(kMaxReplyBytes);
  const MessageAssembler::Status status = replies_.feed(pdu);
  if (status == MessageAssembler::Status::Complete) command = replies_.command();
  if (status != MessageAssembler::Status::NeedMore) replies_.reset();
  return status;
}

// This returns when the port gives anything but a PDU, when the PDU is not P-DATA-TF (an A-ABORT,
// say), or when joining ends. A failed join returns Pdu with command left empty, because command
// is filled only on Complete.
ScuPort::Wait ScuAssociation::waitReply(std::vector<uint8_t>& pdu, std::vector<uint8_t>& command) {
  command.clear();
  replies_.reset();
  for (;;) {
    const ScuPort::Wait wait = port_.waitPdu(pdu);
    if (wait != ScuPort::Wait::Pdu || typeOf(pdu) != uint8_t(PduType::DataTf)) return wait;
    if (joinReply(pdu, command) != MessageAssembler::Status::NeedMore) return wait;
  }
}

// This uses the peer's maximum from accept_, so it is only meaningful once takeAccept has stored
// the accept.
uint32_t ScuAssociation::fragmentSize() const {
  return FragmentSize(accept_.userInfo.maxLength, settings_.maxPduLength);
}

// State goes back to idle, so BeginAssoSCU may run again.
void ScuAssociation::CloseScu() {
  replies_.reset();
  port_.stopArtim();
  if (port_.isOpen()) port_.close();
  state_ = kStateIdle;
}

// State 13 keeps the port open until the peer closes it (onDisconnected) or ARTIM fires (onArtim).
// Both of these reach idle.
void ScuAssociation::awaitClose() {
  state_ = kStateAwaitingClose;
  port_.startArtim();
}

void ScuAssociation::SendScuAbort() {
  const std::vector<uint8_t> abort = encodeAbort({0, 0});
  // If the abort cannot be sent, the port is closed at once. Otherwise state 13 is entered without
  // starting ARTIM, which the caller does.
  if (!port_.send(abort).succeeded()) return CloseScu();
  state_ = kStateAwaitingClose;
}

int32_t ScuAssociation::BeginAssoSCU(const std::string& myAETitle, int32_t scuType,
                                     const ScuSettings& settings) {
  // A call made while an association is open returns kResFailed and changes nothing.
  if (state_ != kStateIdle) return kResFailed;
  table_.setOwnAeTitle(myAETitle);
  settings_ = settings;
  AssociationSettings own{settings.calledAETitle, settings.impleClassUid, settings.impleVersionName,
                          settings.maxPduLength};
  // The encoded request is kept for onConnected in non-blocking mode. requestPdu_ keeps the
  // offered contexts for the later context lookups.
  platform::Result<TAssoPdu> request = BuildAssoRq(table_, contexts_, own);
  if (!request.succeeded()) return kResRequestNotBuilt;
  request_ = encodeAssoPdu(*request);
  requestPdu_ = std::move(*request);
  if (scuType != kScuBlocking && scuType != kScuNonBlocking) return kResFailed;
  blocking_ = scuType == kScuBlocking;

  // Non-blocking: the port is opened without waiting, and onConnected sends the request. kResOk
  // here only means the connection was started.
  if (!blocking_) {
    if (!port_
             .open(settings.host, settings.port, false, settings.readTimeout, settings.writeTimeout,
                   settings.maxPduLength)
             .succeeded()) {
      CloseScu();
      return kResAssoException;
    }
    state_ = kStateAwaitingConnection;
    return kResOk;
  }

  if (!port_
           .open(settings.host, settings.port, true, settings.readTimeout, settings.writeTimeout,
                 settings.maxPduLength)
           .succeeded()) {
    CloseScu();
    return kResAssoException;
  }
  state_ = kStateAwaitingConnection;
  if (!port_.send(request_).succeeded()) {
    CloseScu();
    return kResAssoException;
  }
  state_ = kStateAwaitingAccept;
  std::vector<uint8_t> pdu;
  switch (port_.waitPdu(pdu)) {
    case ScuPort::Wait::Timeout:
      CloseScu();
      return kResAssoNoReply;
    case ScuPort::Wait::Closed:
    case ScuPort::Wait::Malformed:
      CloseScu();
      return kResAssoException;
    case ScuPort::Wait::Pdu:
      break;
  }
  switch (typeOf(pdu)) {
    case uint8_t(PduType::AssociateAc):
      // When the accept does not decode, takeAccept leaves state 13 or idle, and this is reported
      // as kResAssoOtherPdu.
      takeAccept(pdu);
      return state_ == kStateEstablished ? kResOk : kResAssoOtherPdu;
    case uint8_t(PduType::AssociateRj):
      // The reject and abort contents stay in reject_ and abort_ for the host to read after the
      // close.
      decodeAssoRj(pdu, reject_);
      CloseScu();
      return kResAssoRejected;
    case uint8_t(PduType::Abort):
      decodeAbort(pdu, abort_);
      CloseScu();
      return kResAssoAborted;
    // Any other PDU type, P-DATA-TF included, leaves the port open in state 13.
    default:
      awaitClose();
      return kResAssoOtherPdu;
  }
}

void ScuAssociation::takeAccept(const std::vector<uint8_t>& pdu) {
  TAssoPdu accept;
  if (decodeAssoAc(pdu, accept) != DecodeStatus::Ok) {
    // An accept that does not decode cannot be used: the association is aborted.
    SendScuAbort();
    // SendScuAbort enters state 13 only after a successful send. After a failed send the port is
    // already closed, so ARTIM is not started.
    if (state_ == kStateAwaitingClose) port_.startArtim();
    return;
  }
  accept_ = std::move(accept);
  state_ = kStateEstablished;
}

int32_t ScuAssociation::SendDicomMessage(int32_t messageType) {
  if (state_ != kStateEstablished) return kResFailed;
  if (messageType == kMessageStore) return SendCStoreRq();
  if (messageType == kMessageEcho) return SendCEchoRq();
  return kResFailed;
}

int32_t ScuAssociation::SendCEchoRq() {
  // CheckPresContext's code is returned before a message ID is taken, so a refused echo uses no
  // ID.
  const int32_t r = CheckPresContext(kContextKindEcho, requestPdu_, accept_, contexts_, table_);
  if (r != kResOk) return r;
  completeCEchoRq(echoRq_, messageIds_.NextMessageId());
  const uint8_t contextId = FindContextId(requestPdu_, table_[UidTable::kVerification]);
  const std::vector<uint8_t> pdu = buildCommandPdu(echoRq_.encode(), contextId, fragmentSize());
  // Non-blocking: the C-ECHO-RSP reaches the host later, through onPdu and OnSCUReceiveMessage.
  if (!blocking_) {
    if (!port_.send(pdu).succeeded()) {
      CloseScu();
      return kResEchoSendException;
    }
    return kResOk;
  }
  if (!port_.send(pdu).succeeded()) {
    CloseScu();
    return kResEchoException;
  }
  std::vector<uint8_t> reply, command;
  switch (waitReply(reply, command)) {
    case ScuPort::Wait::Timeout:
      CloseScu();
      return kResEchoNoReply;
    case ScuPort::Wait::Closed:
      CloseScu();
      return kResEchoException;
    // A malformed PDU leaves the connection open in state 13 instead of closing it.
    case ScuPort::Wait::Malformed:
      awaitClose();
      return kResUnexpectedPdu;
    case ScuPort::Wait::Pdu:
      break;
  }
  // A response counts only when its joined command set is exactly 78 bytes. A failed join leaves
  // command empty, and that case, like any other size, falls through to state 13.
  if (typeOf(reply) == uint8_t(PduType::DataTf) && command.size() == kEchoResponseCommandSize)
    return ReadCEchoRsp(command, response_);
  if (typeOf(reply) == uint8_t(PduType::Abort)) {
    CloseScu();
    return kResEchoAborted;
  }
  awaitClose();
  return kResUnexpectedPdu;
}

platform::Result<void> ScuAssociation::sendMessage(std::span<const uint8_t> commandPdu,
                                                   const EncodedDataSet& encoded,
                                                   uint8_t contextId) {
  const uint32_t fragment = fragmentSize();
  // Each data PDU is its header and views of its fragment's bytes where they are held; the
  // PDUs go to the port in batches, the command PDU with the first.
  using Header = std::array<uint8_t, kDataPduHeaderSize>;
  // Example: a 16372-byte fragment gives 262144 / 16372 = 16 PDUs per send. A fragment larger than
  // 256 KiB still gives 1.
  const size_t perBatch = std::max<size_t>(1, kSendBatchBytes / fragment);
  std::vector<Header> headers;
  // parts holds spans into headers. headers is cleared when it reaches perBatch, so it never
  // outgrows this reserve, and emplace_back never moves the headers those spans point at.
  headers.reserve(perBatch);
  std::vector<std::span<const uint8_t>> parts;
  parts.push_back(commandPdu);
  size_t pos = 0;
  // Because this is a do-while, an empty data set still sends one P-DATA-TF, with no data bytes
  // and marked last, after the command PDU.
  do {
    const size_t n = std::min<size_t>(fragment, encoded.size() - pos);
    const bool last = pos + n == encoded.size();
    Header& header = headers.emplace_back();
    header.fill(0);
    header[0] = uint8_t(PduType::DataTf);
    // The PDU length counts everything after its first 6 bytes: the 4-byte PDV length, the context
    // ID, the control header and the n data bytes. The PDV length counts the last three. For n =
    // 1000 these are 1006 and 1002, and the PDU is 1012 bytes on the wire.
    PutUInt32BE(&header[2], static_cast<uint32_t>(n + 6));
    PutUInt32BE(&header[6], static_cast<uint32_t>(n + 2));
    header[10] = contextId;
    header[11] = last ? kMchDataLast : kMchDataMore;
    parts.push_back(header);
    encoded.viewRange(pos, n, parts);
    pos += n;
    // A failed send returns at once. Batches already sent stay sent, and the caller closes the
    // port.
    if (last || headers.size() == perBatch) {
      if (platform::Result<void> sent = port_.send(parts); !sent.succeeded()) return sent;
      parts.clear();
      headers.clear();
    }
  } while (pos < encoded.size());
  return platform::Result<void>();
}

int32_t ScuAssociation::SendCStoreRq() {
  // If AbsSynList[1] is zero and there are no store offers, the request fails before the data set
  // is read.
  if (contexts_.AbsSynList[1] == 0 && contexts_.storeOffers.empty()) return kResNoFileContext;
  // The request names the instance: without one the peer could only abort.
  const std::string instanceUid =
      data_.core().DataSet ? DataSetInstanceUid(*data_.core().DataSet) : std::string();
  if (instanceUid.empty()) {
    data_.notify("The data set has no SOP Instance UID (0008,0018); it was not sent.");
    return kResFailed;
  }
  // The data set is encoded first in its own transfer syntax. This encoding is kept when the
  // selected context uses that syntax.
  platform::Result<EncodedDataSet> encoded = data_.Encode(data_.HasGroupLengths());
  if (!encoded.succeeded()) return kResFailed;
  // Never send a data set under a transfer syntax it is not in: a native one is converted to
  // the native syntax its context was accepted with.
  const StoreContext context = SelectStoreContext(requestPdu_, accept_, contexts_.StoreSopClassUID,
                                                  data_.TransferSyntax(), table_);
  if (context.result != kResOk) return context.result;
  const uint8_t contextId = context.contextId;
  if (context.transferSyntaxCode != data_.TransferSyntax()) {
    encoded = data_.Encode(data_.HasGroupLengths(), context.transferSyntaxCode);
    if (!encoded.succeeded()) return kResFailed;
  }

  // The message ID is taken only after every check has passed.
  completeCStoreRq(storeRq_, contexts_.StoreSopClassUID, instanceUid, messageIds_.NextMessageId());
  const std::vector<uint8_t> command =
      buildCommandPdu(storeRq_.encode(), contextId, fragmentSize());
  if (!sendMessage(command, *encoded, contextId).succeeded()) {
    CloseScu();
    return blocking_ ? kResStoreException : kResStoreSendException;
  }
  if (!blocking_) return kResOk;

  std::vector<uint8_t> reply, cmd;
  switch (waitReply(reply, cmd)) {
    case ScuPort::Wait::Timeout:
      CloseScu();
      return kResStoreNoReply;
    case ScuPort::Wait::Closed:
      CloseScu();
      return kResStoreException;
    case ScuPort::Wait::Malformed:
      awaitClose();
      return kResUnexpectedPdu;
    case ScuPort::Wait::Pdu:
      break;
  }
  if (typeOf(reply) == uint8_t(PduType::DataTf)) {
    // Unlike C-ECHO, there is no size check: any whole command set is read as a C-STORE-RSP. A
    // failed join (empty cmd) falls through to state 13.
    if (!cmd.empty()) return ReadCStoreRsp(cmd, response_);
  } else if (typeOf(reply) == uint8_t(PduType::Abort)) {
    CloseScu();
    return kResStoreAborted;
  }
  awaitClose();
  return kResUnexpectedPdu;
}

int32_t ScuAssociation::DicomRelease() {
  if (state_ != kStateEstablished) return kResFailed;
  const std::vector<uint8_t> release = encodeRelease({PduType::ReleaseRq});
  if (!port_.send(release).succeeded()) {
    CloseScu();
    return kResReleaseException;
  }
  // In non-blocking mode the release answer is handled by onPdu in state 7.
  state_ = kStateAwaitingReleaseRp;
  if (!blocking_) return kResOk;
  std::vector<uint8_t> reply;
  // A release answer is a single PDU, so it is awaited directly and not joined.
  switch (port_.waitPdu(reply)) {
    case ScuPort::Wait::Timeout:
      CloseScu();
      return kResReleaseNoReply;
    case ScuPort::Wait::Closed:
    case ScuPort::Wait::Malformed:
      CloseScu();
      return kResReleaseException;
    case ScuPort::Wait::Pdu:
      break;
  }
  switch (typeOf(reply)) {
    case uint8_t(PduType::DataTf):
      // Data still arriving leaves state 7 and the open port unchanged.
      return kResReleaseDataInstead;
    case uint8_t(PduType::ReleaseRp):
      // Only a reply of exactly kShortPduSize bytes counts. A reply of any other length is left to
      // state 13.
      if (reply.size() == kShortPduSize) {
        CloseScu();
        return kResOk;
      }
      awaitClose();
      return kResReleaseBadReply;
    case uint8_t(PduType::Abort):
      if (reply.size() == kShortPduSize) {
        CloseScu();
        return kResReleaseAborted;
      }
      awaitClose();
      return kResReleaseBadAbort;
    default:
      awaitClose();
      return kResReleaseOtherPdu;
  }
}

// In blocking mode BeginAssoSCU has already sent the request, so this call does nothing.
void ScuAssociation::onConnected() {
  if (blocking_ || state_ != kStateAwaitingConnection) return;
  if (!port_.send(request_).succeeded()) return CloseScu();
  state_ = kStateAwaitingAccept;
}

// The peer has already closed the connection, so this is CloseScu without closing the port.
void ScuAssociation::onDisconnected() {
  replies_.reset();
  port_.stopArtim();
  state_ = kStateIdle;
}

// The host hears the error code before the association is closed.
void ScuAssociation::onSocketError(int32_t errorCode) {
  events_.OnError(errorCode);
  CloseScu();
}

void ScuAssociation::onArtim() { CloseScu(); }

void ScuAssociation::onPdu(const std::vector<uint8_t>& pdu) {
  const uint8_t type = typeOf(pdu);
  const auto is = [type](PduType t) { return type == uint8_t(t); };
  switch (state_) {
    case kStateAwaitingAccept:
      if (is(PduType::AssociateAc)) {
        takeAccept(pdu);
        // OnSCUSendMessage tells the host it may now send. An accept that does not decode is
        // aborted instead.
        if (state_ == kStateEstablished) events_.OnSCUSendMessage();
      } else if (is(PduType::AssociateRj)) {
        decodeAssoRj(pdu, reject_);
        CloseScu();
      } else if (is(PduType::Abort)) {
        decodeAbort(pdu, abort_);
        CloseScu();
      } else {
        awaitClose();
      }
      return;
    case kStateEstablished: {
      if (is(PduType::Abort)) return CloseScu();
      // Every other PDU type here, a peer's release request included, moves to state 13.
      if (!is(PduType::DataTf)) return awaitClose();
      std::vector<uint8_t> command;
      switch (joinReply(pdu, command)) {
        case MessageAssembler::Status::NeedMore:
          return;
        case MessageAssembler::Status::Complete:
          break;
        default:
          return awaitClose();
      }
      // ParseCommand gives -1 for a command set it cannot read. Command fields other than
      // C-STORE-RSP and C-ECHO-RSP are dropped without an event.
      const int32_t field = ParseCommand(command, response_).commandField;
      if (field == -1) return awaitClose();
      if (field == kCStoreRsp) {
        events_.OnSCUReceiveMessage(kCStoreRsp, ReadCStoreRsp(command, response_));
      } else if (field == kCEchoRsp) {
        events_.OnSCUReceiveMessage(kCEchoRsp, ReadCEchoRsp(command, response_));
      }
      return;
    }
    case kStateAwaitingReleaseRp:
      // Responses still in flight during release are ignored. A release request from the peer here
      // is a collision and moves to state 10.
      if (is(PduType::DataTf)) return;
      if (is(PduType::ReleaseRq)) {
        state_ = kStateCollisionRequestor;
        return;
      }
      if (is(PduType::ReleaseRp) || is(PduType::Abort)) return CloseScu();
      return awaitClose();
    case kStateCollisionRequestor:
      // In the collision, the peer's release reply moves on to state 12.
      if (is(PduType::ReleaseRp)) {
        state_ = kStateCollisionAwaitingLocal;
        return;
      }
      if (is(PduType::Abort)) return CloseScu();
      return awaitClose();
    case kStateCollisionAwaitingLocal:
      if (is(PduType::Abort)) return CloseScu();
      return awaitClose();
    case kStateAwaitingClose:
      // Types 0x02 to 0x06 (associate accept and reject, data, release request and reply) are
      // ignored while closing. An A-ASSOCIATE-RQ, an empty PDU or an unknown type gets an A-ABORT,
      // and the ARTIM already running still bounds the wait.
      if (type >= 0x02 && type <= 0x06) return;
      if (is(PduType::Abort)) return CloseScu();
      return SendScuAbort();
    // Idle and waiting for the connection have no case, so PDUs are ignored in those states.
    default:
      return;
  }
}

}  // namespace velmora::network
