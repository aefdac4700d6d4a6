#pragma once
// The association as service class provider: listening, one partner at a time with later peers
// queued in connection order, the PS3.8 state machine over ScpState, joining messages, and the
// C-ECHO and C-STORE answers given after the host's OnSCPReceiveMessage returns.

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "assoc/message_assembler.h"
#include "assoc/ports.h"
#include "dataset/control_data_set.h"
#include "dimse/command_set.h"
#include "ul/pdu.h"
#include "ul/pdu_reader.h"
#include "ul/presentation_context.h"
#include "ul/uid_table.h"

namespace velmora::network {

constexpr int32_t kResCannotListen = 80028;
constexpr int32_t kScpStatusPending = 0xFE00;
constexpr int32_t kScpStatusCannotTake = 0xC000;
// The largest message a peer may send unless the host sets another cap.
constexpr uint64_t kDefaultMaxMessageBytes = uint64_t{2} << 30;
// Read time-outs a peer has for one whole PDU however steadily its bytes arrive.
constexpr int32_t kPduTimeouts = 3;
// A message, from its first whole PDU, has this many read time-outs plus its size at the rate
// below, however steadily its PDUs arrive (1 Mbit/s: a CT image in seconds, 2 GiB in 4.5 hours).
constexpr int32_t kMessageTimeouts = 3;
constexpr uint64_t kMinMessageBytesPerSecond = 128 * 1024;

struct ScpSettings {
  std::vector<std::string> acceptAETitles;
  std::string impleClassUid;
  std::string impleVersionName;
  uint32_t maxPduLength = 16384;
  int32_t artimTimeout = 30;  // seconds; 0 or less: no ARTIM
  // Seconds an associated peer may stay silent; each PDU, with the gap before it, has
  // kPduTimeouts times as long, each message kMessageTimeouts times as long plus its size at
  // kMinMessageBytesPerSecond. 0 or less: no limit.
  int32_t readTimeout = 30;
  // Seconds a closing connection has to send what is still queued for it; 0 or less: no limit.
  int32_t writeTimeout = 30;
};

class ScpAssociation {
 public:
  ScpAssociation(UidTable& table, ControlDataSet& data, SaveMetaSource& received, ScpPort& port,
                 ScpEvents& events);

  int32_t ScpState() const { return state_; }
  int CurrentPeer() const { return current_; }
  size_t queued() const { return queue_.size(); }
  // Bytes held for the message being received.
  uint64_t heldMessageBytes() const { return assembler_.heldBytes(); }
  // A message larger than this aborts the association (OnError with EMSGSIZE first).
  void setMaxMessageBytes(uint64_t bytes) { maxMessageBytes_ = bytes; }
  uint64_t maxMessageBytes() const { return maxMessageBytes_; }

  int32_t BeginAssoSCP(const std::string& myAETitle, uint16_t port, int32_t scpType,
                       const ScpSettings& settings);
  void SCPAbort();

  // Socket and timer events.
  void onConnected(int peer);
  void onBytes(int peer, std::span<const uint8_t> bytes);
  void onDisconnected(int peer);
  void onSocketError(int peer, int32_t errorCode, bool isDisconnect);
  void onArtim();
  void onReadTimeout();
  void onPduTimeout();

 private:
  void startArtim();
  void startReadTimer();
  void startPduTimer();
  void stopTimers();
  int lingerMs() const;
  void closeCurrent();
  void abortCurrent();  // A-ABORT, then the connection closed
  void makeCurrent(int peer);
  void onPdu(std::span<const uint8_t> pdu);
  void answerRequest(std::span<const uint8_t> pdu);
  void dispatch();
  void cannotTake();
  // Bytes of a response command set per PDV towards the requesting peer.
  uint32_t fragmentSize() const;

  UidTable& table_;
  ControlDataSet& data_;
  SaveMetaSource& received_;
  ScpPort& port_;
  ScpEvents& events_;

  int32_t state_ = 0;
  // The message being joined: when its first PDU was whole, and its bytes so far.
  bool messageStarted_ = false;
  std::chrono::steady_clock::time_point messageStart_;
  uint64_t messageBytes_ = 0;
  ScpSettings settings_;
  std::deque<int> queue_;  // connected peers in connection order, the current one first
  int current_ = -1;
  bool closing_ = false;  // the current peer's connection is being closed
  PduReader reader_;
  MessageAssembler assembler_;
  TAssoPdu request_;
  TAssoPdu accept_;
  TReceivedMess command_;
  TCEchoRspMess echoRsp_;
  TCStoreRspMess storeRsp_;
  uint8_t contextId_ = 0;
  std::string tranSyn_;
  uint64_t maxMessageBytes_ = kDefaultMaxMessageBytes;
};

}  // namespace velmora::network
