#include "fuzz_checks.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

#include "assoc/message_assembler.h"
#include "assoc/ports.h"
#include "assoc/scp_association.h"
#include "dataset/control_data_set.h"
#include "dicom/core/dcm_data_dict.h"
#include "dicom/core/repeated_elements.h"
#include "dimse/dimse_message.h"
#include "ul/pdu_codec.h"
#include "ul/pdu_reader.h"

namespace velmora::network::fuzz {
namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void checkAssoStable(const TAssoPdu& pdu, PduType type) {
  const std::vector<uint8_t> once = encodeAssoPdu(pdu);
  TAssoPdu again;
  const DecodeStatus status =
      type == PduType::AssociateRq ? decodeAssoRq(once, again) : decodeAssoAc(once, again);
  check(status == DecodeStatus::Ok);
  check(encodeAssoPdu(again) == once);
}

void decodeAll(std::span<const uint8_t> pdu) {
  TAssoPdu asso;
  if (decodeAssoRq(pdu, asso) == DecodeStatus::Ok) checkAssoStable(asso, PduType::AssociateRq);
  bool invalidData = false;
  check((GetAssoRqMessage(pdu, asso, invalidData) == 0) ==
        (decodeAssoRq(pdu, asso) == DecodeStatus::Ok));
  if (decodeAssoAc(pdu, asso) == DecodeStatus::Ok) checkAssoStable(asso, PduType::AssociateAc);
  TAssoRjPdu rj;
  decodeAssoRj(pdu, rj);
  TAbortPdu abort;
  decodeAbort(pdu, abort);
  TReleasePdu release;
  decodeRelease(pdu, release);
  TDataTfPdu data;
  if (decodeDataTf(pdu, data) == DecodeStatus::Ok) {
    // Equal but for the reserved byte.
    const std::vector<uint8_t> encoded = encodeDataTf(data);
    check(std::equal(encoded.begin() + 2, encoded.end(), pdu.begin() + 2, pdu.end()));
    TReceivedMess received;
    for (const TpresDataValueItem& item : data.items) {
      const ParsedCommand parsed = ParseCommand(item.fragment, received);
      if (parsed.commandField != -1) {
        check(parsed.dataSetStart + parsed.dataSetLength == item.fragment.size());
      }
      GetDataSetType(item.fragment);
    }
    if (const auto command = commandOf(data); command.succeeded()) {
      ReadCEchoRsp(*command, received);
      ReadCStoreRsp(*command, received);
    }
  }
}

// Joins the P-DATA-TF PDUs of a stream as the provider does: no buffer past the limit, and a
// complete message starts with a command set that parses whole.
class AssemblerCheck {
 public:
  static constexpr uint64_t kLimit = 1u << 16;
  AssemblerCheck() { assembler_.setLimit(kLimit); }
  void feed(std::span<const uint8_t> pdu) {
    const MessageAssembler::Status status = assembler_.feed(pdu);
    check(assembler_.command().capacity() <= kLimit && assembler_.dataSet().capacity() <= kLimit);
    if (status == MessageAssembler::Status::Complete) {
      TReceivedMess received;
      const ParsedCommand parsed = ParseCommand(assembler_.command(), received);
      check(parsed.commandField != -1 && parsed.dataSetStart == assembler_.command().size());
    }
    if (status != MessageAssembler::Status::NeedMore) {
      assembler_.reset();
      check(assembler_.heldBytes() == 0);
    }
  }

 private:
  MessageAssembler assembler_;
};

// The provider's world: every connection is peer 0; once it is closed nothing more may go out to
// it and nothing it sent may reach the host.
class ScpWorld final : public ScpPort, public ScpEvents {
 public:
  bool closed = false;
  platform::Result<void> listen(uint16_t) override { return platform::Result<void>(); }
  void stopListening() override { closed = true; }
  void send(int, std::span<const uint8_t> bytes) override { check(!closed && !bytes.empty()); }
  void close(int, int) override { closed = true; }
  void serve(int) override {}
  void startArtim(int) override {}
  void stopArtim() override {}
  void startReadTimer(int) override {}
  void stopReadTimer() override {}
  void startPduTimer(int) override {}
  void stopPduTimer() override {}
  void OnSCPBeginAsso() override {}
  void OnSCPEndAsso() override {}
  void OnSCPReceiveMessage(int32_t, int32_t&) override { check(!closed); }
  void OnError(int32_t) override {}
};

// Tag and level of each element, later copies of a top-level tag left out: an encoding writes
// each tag once, by its first copy.
std::vector<std::pair<uint32_t, int32_t>> shape(const ControlDataSet& ds) {
  const std::vector<dicom::TDcmElem>& list = ds.core().DataSet->ElemList;
  std::vector<bool> repeated(list.size(), false);
  for (const auto& [begin, end] : dicom::RepeatedTopLevelElements(list))
    for (size_t i = begin; i < end; ++i) repeated[i] = true;
  std::vector<std::pair<uint32_t, int32_t>> out;
  for (size_t i = 0; i < list.size(); ++i)
    if (!repeated[i]) out.emplace_back(list[i].Tag, list[i].ElemLevel);
  return out;
}

std::vector<uint8_t> bytesOf(const EncodedDataSet& encoded) {
  std::vector<uint8_t> bytes;
  encoded.copyRange(0, encoded.size(), bytes);
  return bytes;
}

// Whether the data set, written without VRs, can be read by the dictionary: sequences only on
// tags it knows as sequences or not at all, and nothing else on a sequence's tag.
bool readsImplicit(const ControlDataSet& ds) {
  return std::none_of(ds.core().DataSet->ElemList.begin(), ds.core().DataSet->ElemList.end(),
                      [](const dicom::TDcmElem& e) {
                        const std::string_view known = dicom::GetVRByTag(e.Tag);
                        if (e.VR == "SQ") return known != "SQ" && known != "UN";
                        return known == "SQ";
                      });
}

}  // namespace

void checkPduStream(const uint8_t* data, size_t size) {
  if (size == 0) return;
  // The first byte picks the read size, so that PDUs straddle reads.
  const size_t chunk = 1 + data[0] % 64;
  const std::span<const uint8_t> stream(data + 1, size - 1);
  PduReader reader(PduReaderOptions{1u << 20});
  // The same stream taken without copies gives the same PDUs and ends the same way.
  PduReader taker(PduReaderOptions{1u << 20});
  PduReader::Status took = PduReader::Status::NeedMore;
  AssemblerCheck assembler;
  std::vector<uint8_t> pdu;
  for (size_t pos = 0; pos < stream.size(); pos += chunk) {
    const std::span<const uint8_t> read = stream.subspan(pos, std::min(chunk, stream.size() - pos));
    reader.feed(read);
    std::span<const uint8_t> input = read, taken;
    PduReader::Status status;
    while ((status = reader.next(pdu)) == PduReader::Status::Pdu) {
      took = taker.take(input, taken);
      check(took == PduReader::Status::Pdu && std::ranges::equal(taken, pdu));
      decodeAll(pdu);
      if (pdu[0] == uint8_t(PduType::DataTf)) assembler.feed(pdu);
    }
    if (took != PduReader::Status::Malformed) took = taker.take(input, taken);
    check(took == status && (status == PduReader::Status::Malformed || input.empty()));
  }
  check(took == PduReader::Status::Malformed || taker.pending() == reader.pending());
  // Whatever is left is a cut PDU: its decoders must refuse it without reading past it.
  decodeAll(stream.subspan(stream.size() - reader.pending()));
  return;
}

void checkScpStream(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const size_t chunk = 1 + data[0] % 64;
  const std::span<const uint8_t> stream(data + 1, size - 1);
  UidTable table;
  ControlDataSet dataSet;
  SaveMetaSource received;
  ScpWorld world;
  ScpAssociation scp(table, dataSet, received, world, world);
  ScpSettings settings;
  settings.acceptAETitles = {" "};
  scp.setMaxMessageBytes(AssemblerCheck::kLimit);
  check(scp.BeginAssoSCP("TESSARO", 104, 1, settings) == 0);
  world.closed = false;  // BeginAssoSCP stops whatever ran before
  scp.onConnected(0);
  for (size_t pos = 0; pos < stream.size(); pos += chunk) {
    // Each read in a buffer of its own, gone after the call: a PDU kept as a view past its read
    // is a use after free under the sanitizer.
    const std::span<const uint8_t> read = stream.subspan(pos, std::min(chunk, stream.size() - pos));
    scp.onBytes(0, std::vector<uint8_t>(read.begin(), read.end()));
    check(scp.heldMessageBytes() <= 2 * AssemblerCheck::kLimit);
  }
  scp.onReadTimeout();
  scp.onDisconnected(0);
  check(scp.heldMessageBytes() == 0 && scp.ScpState() == 1);
}

void checkDataSet(const uint8_t* data, size_t size) {
  ControlDataSet file;
  if (file.LoadDicomBuffer(std::vector<uint8_t>(data, data + size)) == 0) {
    if (velmora::platform::Result<EncodedDataSet> encoded = file.Encode(true);
        encoded.succeeded()) {
      ControlDataSet again;
      check(again.LoadReceivedDataSet(bytesOf(*encoded), 0, file.TransferSyntax()) == 0 &&
            shape(again) == shape(file));
    }
    if (file.TransferSyntax() != 1 && readsImplicit(file)) {
      if (velmora::platform::Result<EncodedDataSet> implicit = file.Encode(true, 1);
          implicit.succeeded()) {
        ControlDataSet again;
        check(again.LoadReceivedDataSet(bytesOf(*implicit), 0, 1) == 0);
      }
    }
  }
  if (size > 0) {
    ControlDataSet received;
    const int code = 1 + data[0] % 22;
    if (received.LoadReceivedDataSet(std::vector<uint8_t>(data, data + size), 1, code) == 0)
      (void)received.Encode(false);
  }
}

}  // namespace velmora::network::fuzz
