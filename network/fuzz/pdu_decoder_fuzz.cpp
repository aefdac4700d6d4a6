// libFuzzer target: bytes of a TCP stream, cut into reads, through the PDU reader and every
// decoder. A PDU that decodes is encoded again; encoding must then be stable.

#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

#include "dimse/dimse_message.h"
#include "ul/pdu_codec.h"
#include "ul/pdu_reader.h"

namespace {

using namespace velmora::network;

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
    if (const auto command = commandOf(data)) {
      ReadCEchoRsp(*command, received);
      ReadCStoreRsp(*command, received);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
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
  return 0;
}
