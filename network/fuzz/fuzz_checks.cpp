#include "fuzz_checks.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

#include "dataset/control_data_set.h"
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

std::vector<std::pair<uint32_t, int32_t>> shape(const ControlDataSet& ds) {
  std::vector<std::pair<uint32_t, int32_t>> out;
  for (const auto& e : ds.core().DataSet->ElemList) out.emplace_back(e.Tag, e.ElemLevel);
  return out;
}

}  // namespace

void checkPduStream(const uint8_t* data, size_t size) {
  if (size == 0) return;
  // The first byte picks the read size, so that PDUs straddle reads.
  const size_t chunk = 1 + data[0] % 64;
  const std::span<const uint8_t> stream(data + 1, size - 1);
  PduReader reader(PduReaderOptions{1u << 20});
  std::vector<uint8_t> pdu;
  for (size_t pos = 0; pos < stream.size(); pos += chunk) {
    reader.feed(stream.subspan(pos, std::min(chunk, stream.size() - pos)));
    while (reader.next(pdu) == PduReader::Status::Pdu) decodeAll(pdu);
  }
  // Whatever is left is a cut PDU: its decoders must refuse it without reading past it.
  decodeAll(stream.subspan(stream.size() - reader.pending()));
  return;
}

void checkDataSet(const uint8_t* data, size_t size) {
  ControlDataSet file;
  if (file.LoadDicomBuffer(std::vector<uint8_t>(data, data + size)) == 0) {
    if (velmora::platform::Result<EncodedDataSet> encoded = file.Encode(true);
        encoded.succeeded() && file.TransferSyntax() != 1) {
      std::vector<uint8_t> bytes;
      encoded->copyRange(0, encoded->size(), bytes);
      ControlDataSet again;
      if (again.LoadReceivedDataSet(std::move(bytes), 0, file.TransferSyntax()) != 0 ||
          shape(again) != shape(file))
        std::abort();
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
