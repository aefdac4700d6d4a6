// The user's C-STORE as it reaches its port: the data set's PDUs carry exactly its encoding, and
// the command and data PDUs are handed over in a few large batches, not one call per PDU.

#include "assoc/scu_association.h"

#include <gtest/gtest.h>

#include <deque>

#include "control/tessaro_controller.h"
#include "dcm_bytes.h"
#include "dimse/dimse_message.h"
#include "transport/blocking_scu_port.h"
#include "ul/codes.h"
#include "ul/pdu_codec.h"
#include "ul/pdu_reader.h"

namespace velmora::network {
namespace {

using namespace dicom::testing;

// A port that records the PDUs sent through it and answers as a provider would: the request
// with an accept of every context, a C-STORE request with status 0.
class ScriptedPeer final : public ScuPort {
 public:
  platform::Result<void> open(const std::string&, uint16_t, bool, int, int, uint32_t) override {
    open_ = true;
    return {};
  }
  platform::Result<void> send(std::span<const uint8_t> bytes) override {
    ++calls;
    take(bytes);
    return {};
  }
  platform::Result<void> send(std::span<const std::span<const uint8_t>> parts) override {
    ++calls;
    for (std::span<const uint8_t> part : parts) take(part);
    return {};
  }
  Wait waitPdu(std::vector<uint8_t>& pdu) override {
    if (answers_.empty()) return Wait::Timeout;
    pdu = std::move(answers_.front());
    answers_.pop_front();
    return Wait::Pdu;
  }
  void close() override { open_ = false; }
  bool isOpen() const override { return open_; }
  void startArtim() override {}
  void stopArtim() override {}

  int calls = 0;
  std::vector<std::vector<uint8_t>> pdus;  // every PDU sent, in order
  uint32_t maxLength = 0;                  // the accept's maximum length; 0: the request's

 private:
  void take(std::span<const uint8_t> bytes) {
    reader_.feed(bytes);
    std::vector<uint8_t> pdu;
    while (reader_.next(pdu) == PduReader::Status::Pdu) {
      pdus.push_back(pdu);
      answer(pdu);
    }
  }
  void answer(const std::vector<uint8_t>& pdu) {
    if (pdu[0] == uint8_t(PduType::AssociateRq)) {
      TAssoPdu accept;
      ASSERT_EQ(decodeAssoRq(pdu, accept), DecodeStatus::Ok);
      accept.pduType = PduType::AssociateAc;
      for (TPresContextItem& context : accept.presContexts) {
        context.result = kContextAccepted;
        context.transferSyntaxes.resize(1);
      }
      if (maxLength != 0) accept.userInfo.maxLength = maxLength;
      answers_.push_back(encodeAssoPdu(accept));
      return;
    }
    TDataTfPdu data;
    if (pdu[0] != uint8_t(PduType::DataTf) || decodeDataTf(pdu, data) != DecodeStatus::Ok) return;
    if ((data.items[0].controlHeader & 0x01) == 0) return;  // a data set fragment
    const std::vector<uint8_t>& fragment = data.items[0].fragment;
    command_.insert(command_.end(), fragment.begin(), fragment.end());
    if ((data.items[0].controlHeader & 0x02) == 0) return;  // more of the command follows
    TReceivedMess request;
    ParseCommand(command_, request);
    command_.clear();
    TCStoreRspMess response;
    ASSERT_TRUE(completeCStoreRsp(response, request, 0).succeeded());
    answers_.push_back(buildCommandPdu(response.encode(), data.items[0].contextId));
  }

  bool open_ = false;
  PduReader reader_{{1u << 20}};
  std::deque<std::vector<uint8_t>> answers_;
  std::vector<uint8_t> command_;  // the command fragments so far
};

class QuietEvents final : public ScuEvents {
 public:
  void OnSCUSendMessage() override {}
  void OnSCUReceiveMessage(int32_t, int32_t) override {}
  void OnError(int32_t) override {}
};

// An 8-bit secondary capture of `rows` x 512 pixels in explicit VR little endian.
Bytes imageFile(uint16_t rows, const std::string& instanceUid = "1.2.3.4") {
  const Enc e = Enc::ExplicitLE;
  Bytes pixels(size_t{rows} * 512);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + i / 512);
  return part10("1.2.840.10008.1.2.1",
                cat({elem(e, 0x00080016, "UI", text("1.2.840.10008.5.1.4.1.1.7")),
                     elem(e, 0x00080018, "UI", text(instanceUid)), us(e, 0x00280002, 1),
                     us(e, 0x00280010, rows), us(e, 0x00280011, 512), us(e, 0x00280100, 8),
                     header(e, 0x7FE00010, "OB", uint32_t(pixels.size())), pixels}));
}

struct StoreCase {
  uint16_t rows;
  int mostCalls;  // for the command and data PDUs together
};

// The user's controller over a scripted peer, associated with a file of `rows` rows loaded.
class UserOverScriptedPeer {
 public:
  UserOverScriptedPeer() : control(peer, events, noProvider, noProviderEvents) {}
  void begin(uint16_t rows, const std::string& instanceUid = "1.2.3.4") {
    ASSERT_EQ(control.data().LoadDicomBuffer(imageFile(rows, instanceUid)), 0);
    SetFileContext(control.contexts(), control.uidTable(), control.data().SopClassUid(),
                   control.data().TransferSyntax());
    ScuSettings settings;
    settings.calledAETitle = "PEER";
    settings.impleClassUid = "1.2.3";
    settings.maxPduLength = 16384;
    ASSERT_EQ(control.scu().BeginAssoSCU("USER", kScuBlocking, settings), 0);
  }

  ScriptedPeer peer;
  QuietEvents events;
  NoProviderPort noProvider;
  class : public ScpEvents {
    void OnSCPBeginAsso() override {}
    void OnSCPEndAsso() override {}
    void OnSCPReceiveMessage(int32_t, int32_t&) override {}
    void OnError(int32_t) override {}
  } noProviderEvents;
  TessaroController control;
};

class ScuStore : public testing::TestWithParam<StoreCase> {};

TEST_P(ScuStore, DataPdusCarryTheEncodingInFewBatches) {
  UserOverScriptedPeer user;
  ASSERT_NO_FATAL_FAILURE(user.begin(GetParam().rows));
  ScriptedPeer& peer = user.peer;
  TessaroController& control = user.control;

  const int callsBefore = peer.calls;
  const size_t pdusBefore = peer.pdus.size();
  ASSERT_EQ(control.scu().SendDicomMessage(kMessageStore), 0);
  EXPECT_LE(peer.calls - callsBefore, GetParam().mostCalls);

  // The data PDUs after the command: each within the maximum length, the last one flagged last,
  // their fragments joined equal to the data set's encoding.
  std::vector<uint8_t> joined;
  for (size_t i = pdusBefore + 1; i < peer.pdus.size(); ++i) {
    const std::vector<uint8_t>& pdu = peer.pdus[i];
    EXPECT_LE(pdu.size(), 16384u + 6u);
    TDataTfPdu data;
    ASSERT_EQ(decodeDataTf(pdu, data), DecodeStatus::Ok);
    ASSERT_EQ(data.items.size(), 1u);
    EXPECT_EQ(data.items[0].controlHeader, i + 1 == peer.pdus.size() ? kMchDataLast : kMchDataMore);
    joined.insert(joined.end(), data.items[0].fragment.begin(), data.items[0].fragment.end());
  }
  platform::Result<EncodedDataSet> encoded = control.data().Encode(false);
  ASSERT_TRUE(encoded.succeeded());
  std::vector<uint8_t> expected;
  encoded->copyRange(0, encoded->size(), expected);
  EXPECT_EQ(joined, expected);
  EXPECT_EQ(control.scu().DicomRelease(), kResReleaseNoReply);
}

// 512 KiB of pixels make 33 data PDUs of 16 KiB; 1 row fits one PDU.
INSTANTIATE_TEST_SUITE_P(Sizes, ScuStore,
                         testing::Values(StoreCase{1024, 4}, StoreCase{1, 1}, StoreCase{32, 1}),
                         [](const auto& info) { return std::to_string(info.param.rows) + "Rows"; });

// A peer accepting only 128-byte PDUs gets the C-STORE command set (longer than that) in
// command fragments within the limit, the last flagged last, joined to the request; the data
// set's PDUs keep the limit too, and the peer's answer completes the store.
TEST(ScuStoreToSmallPeer, CommandSetIsFragmentedToThePeersMaximumLength) {
  UserOverScriptedPeer user;
  user.peer.maxLength = 128;
  ASSERT_NO_FATAL_FAILURE(user.begin(1, "2.25.123456789012345678901234567890123456789"));
  const size_t pdusBefore = user.peer.pdus.size();
  ASSERT_EQ(user.control.scu().SendDicomMessage(kMessageStore), 0);

  std::vector<uint8_t> command;
  std::vector<uint8_t> headers;
  for (size_t i = pdusBefore; i < user.peer.pdus.size(); ++i) {
    const std::vector<uint8_t>& pdu = user.peer.pdus[i];
    EXPECT_LE(pdu.size(), 128u + 6u);
    TDataTfPdu data;
    ASSERT_EQ(decodeDataTf(pdu, data), DecodeStatus::Ok);
    for (const TpresDataValueItem& item : data.items) {
      headers.push_back(item.controlHeader);
      if (item.controlHeader & kMchCommandBit)
        command.insert(command.end(), item.fragment.begin(), item.fragment.end());
    }
  }
  ASSERT_GT(command.size(), 128u);
  // Command fragments first, only the last of them flagged last, then the data set's.
  const size_t commandPdvs = (command.size() + 121) / 122;
  ASSERT_GT(headers.size(), commandPdvs);
  for (size_t i = 0; i < headers.size(); ++i) {
    const uint8_t expected = i + 1 < commandPdvs      ? kMchCommandBit
                             : i + 1 == commandPdvs   ? kMchCommandLast
                             : i + 1 < headers.size() ? kMchDataMore
                                                      : kMchDataLast;
    EXPECT_EQ(headers[i], expected) << "PDV " << i;
  }
  TReceivedMess request;
  EXPECT_EQ(ParseCommand(command, request).commandField, 0x0001);
  EXPECT_EQ(user.control.scu().DicomRelease(), kResReleaseNoReply);
}

}  // namespace
}  // namespace velmora::network
