#pragma once
// Encoders and bounds-checked decoders of the upper layer PDUs. Every decoder takes exactly
// one whole PDU (header included) as the reader hands it out.

#include <cstdint>
#include <span>
#include <vector>

#include "ul/pdu.h"

namespace velmora::network {

enum class DecodeStatus {
  Ok,
  Malformed,  // wrong type, bad structure, truncated buffer
  Overrun,    // an item or sub-item length runs past the end of the PDU
};

// Text shown when a received A-ASSOCIATE-RQ overruns its PDU.
inline constexpr std::string_view kInvalidRqMessage = "GetAssoRqMessage: invalid data";

// The encoders raise PduError for a value that does not fit its length field: a fault of the
// caller, who builds association PDUs through BuildAssoRq / BuildAssoAc (they check assoFits).
std::vector<uint8_t> encodeAssoPdu(const TAssoPdu& pdu);  // RQ or AC by pdu.pduType
std::vector<uint8_t> encodeAssoRj(const TAssoRjPdu& pdu);
std::vector<uint8_t> encodeAbort(const TAbortPdu& pdu);
std::vector<uint8_t> encodeRelease(const TReleasePdu& pdu);
std::vector<uint8_t> encodeDataTf(const TDataTfPdu& pdu);

// Whether every item of an A-ASSOCIATE-RQ or -AC fits its 16-bit length field.
bool assoFits(const TAssoPdu& pdu);

DecodeStatus decodeAssoRq(std::span<const uint8_t> bytes, TAssoPdu& out);
DecodeStatus decodeAssoAc(std::span<const uint8_t> bytes, TAssoPdu& out);
DecodeStatus decodeAssoRj(std::span<const uint8_t> bytes, TAssoRjPdu& out);
DecodeStatus decodeAbort(std::span<const uint8_t> bytes, TAbortPdu& out);
DecodeStatus decodeRelease(std::span<const uint8_t> bytes, TReleasePdu& out);
DecodeStatus decodeDataTf(std::span<const uint8_t> bytes, TDataTfPdu& out);

// The provider's request decoder: 0, or -1 for a request it cannot take. An overrun is the one
// failure the user is told of: `invalidData` is set and the caller shows kInvalidRqMessage once
// it has left the socket handler (no modal box from a socket callback).
int GetAssoRqMessage(std::span<const uint8_t> bytes, TAssoPdu& out, bool& invalidData);

// Data set bytes per P-DATA-TF PDU towards a peer: the smaller maximum length (0 means
// unlimited), kept between kMinDataPduLength and kMaxDataPduLength, made even, less the PDU's
// 6 header bytes. Never more than the peer announced.
constexpr uint32_t kMaxDataPduLength = 0xFFFE;
constexpr uint32_t kMinDataPduLength = 8;
uint32_t FragmentSize(uint32_t peerMaxPduLength, uint32_t ownMaxPduLength);

// Cuts a data set into P-DATA-TF PDUs of `fragmentSize` bytes each (the last one shorter or
// equal), headers 0x00 and 0x02 on the last one. An empty data set gives one empty last
// fragment.
std::vector<std::vector<uint8_t>> buildDataSetPdus(std::span<const uint8_t> dataSet,
                                                   uint8_t contextId, uint32_t fragmentSize);

// A command set as P-DATA-TF PDUs of at most `fragmentSize` command bytes each, one after
// another: one PDU when the peer's maximum length allows it.
std::vector<uint8_t> buildCommandPdu(std::span<const uint8_t> command, uint8_t contextId,
                                     uint32_t fragmentSize = kMaxDataPduLength - kPduHeaderSize);

}  // namespace velmora::network
