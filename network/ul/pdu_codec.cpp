/*
 * Turns association, reject, release, abort and P-DATA-TF records into wire bytes and parses them
 * back. Encoders write zero length fields and patch them once the body is known; an item over
 * 0xFFFF bytes throws PduError, and assoFits lets a caller learn this before encoding. Decoders
 * first make sure the buffer holds exactly one PDU of the expected type. A Walker then reads
 * items, returning Overrun when a length reaches past the PDU end and Malformed when it only
 * breaks its enclosing item. FragmentSize and the build functions cut a command or data set into
 * P-DATA-TF PDUs.
 */
#include "ul/pdu_codec.h"

#include <algorithm>
#include <string_view>

#include "ul/comm_fun.h"

namespace velmora::network {

namespace {

// Largest value of the u16 length field of items and sub-items.
constexpr uint32_t kMaxItemLength = 0xFFFF;

// Cuts to 16 bytes and pads with spaces: an 8-character title gets 8 spaces, a 20-character one
// loses its last 4.
std::string aeTitleField(std::string_view title) {
  std::string field(title.substr(0, std::min(title.size(), kAeTitleSize)));
  field.resize(kAeTitleSize, ' ');
  return field;
}

uint16_t itemLength(size_t length) {
  // Throws instead of truncating, so a written length always matches the bytes that follow.
  if (length > kMaxItemLength) throw PduError("PDU item too long");
  return static_cast<uint16_t>(length);
}

// Layout: type, one reserved zero byte, u16 length, then the value.
void appendSubItem(std::vector<uint8_t>& out, uint8_t type, std::string_view value) {
  appendUInt8(out, type);
  appendUInt8(out, 0);
  appendUInt16BE(out, itemLength(value.size()));
  appendBytes(out, value);
}

// Patches the u16 item length at `start` + 2 once the item is complete.
void closeItem(std::vector<uint8_t>& out, size_t start) {
  // The length counts the bytes after the 4-byte item header: an item begun at 100 with the vector
  // now 130 long gets 26.
  PutUInt16BE(out.data() + start + 2, itemLength(out.size() - start - 4));
}

// Writes type, a reserved byte and a zero u32 length that closePdu fills in.
void beginPdu(std::vector<uint8_t>& out, PduType type) {
  appendUInt8(out, static_cast<uint8_t>(type));
  appendUInt8(out, 0);
  appendUInt32BE(out, 0);
}

std::vector<uint8_t> closePdu(std::vector<uint8_t>& out) {
  // The length excludes the 6-byte header. The caller's vector is moved into the result.
  PutUInt32BE(out.data() + 2, static_cast<uint32_t>(out.size() - kPduHeaderSize));
  return std::move(out);
}

std::vector<uint8_t> shortPdu(PduType type, uint8_t b7, uint8_t b8, uint8_t b9) {
  // Ten bytes: the type, a reserved byte, a u32 length of 4 over bytes 2 to 5, a reserved byte 6,
  // then the three given bytes.
  return {static_cast<uint8_t>(type), 0, 0, 0, 0, kShortPduLength, 0, b7, b8, b9};
}

// Walks items inside [begin, limit) of a PDU ending at pduEnd. A length past the PDU end is
// an overrun; past the enclosing item only, a malformed PDU.
class Walker {
 public:
  // pduEnd_ is kept apart from each call's limit so that item() can tell an overrun from a
  // malformed nesting.
  Walker(std::span<const uint8_t> bytes, size_t pduEnd) : bytes_(bytes), pduEnd_(pduEnd) {}

  // Reads the 4-byte header of an item or sub-item at `pos` whose body must end by `limit`.
  // Gives its type, its body start and end.
  DecodeStatus item(size_t pos, size_t limit, uint8_t& type, size_t& body, size_t& end) const {
    // For example, a sub-item header that crosses its presentation context's end but not the PDU's
    // end is Malformed.
    if (pos + 4 > limit) return pos + 4 > pduEnd_ ? DecodeStatus::Overrun : DecodeStatus::Malformed;
    type = bytes_[pos];
    body = pos + 4;
    // The length comes from a u16, so end stays at most 0xFFFF past body and cannot wrap.
    end = body + GetUInt16BE(&bytes_[pos + 2]);
    if (end > limit) return end > pduEnd_ ? DecodeStatus::Overrun : DecodeStatus::Malformed;
    return DecodeStatus::Ok;
  }

  std::string text(size_t begin, size_t end) const {
    // No bounds check; callers pass only ranges that item() or checkHeader has accepted.
    return std::string(reinterpret_cast<const char*>(bytes_.data() + begin), end - begin);
  }

  uint8_t byte(size_t pos) const { return bytes_[pos]; }
  // Unchecked read; it is only called after the sub-item length has been checked to be exactly 4.
  uint32_t u32(size_t pos) const { return GetUInt32BE(&bytes_[pos]); }

 private:
  std::span<const uint8_t> bytes_;
  size_t pduEnd_;
};

// Checks the 6-byte header: type and that the buffer holds exactly one PDU.
DecodeStatus checkHeader(std::span<const uint8_t> bytes, PduType type, size_t minSize) {
  if (bytes.size() < kPduHeaderSize || bytes[0] != static_cast<uint8_t>(type)) {
    return DecodeStatus::Malformed;
  }
  // Added in 64 bits so that a declared 0xFFFFFFFF plus 6 cannot wrap a 32-bit size_t.
  const uint64_t declared = uint64_t{GetUInt32BE(&bytes[2])} + kPduHeaderSize;
  // A buffer that is short or has trailing bytes is Malformed, never Overrun.
  if (declared != bytes.size() || bytes.size() < minSize) return DecodeStatus::Malformed;
  return DecodeStatus::Ok;
}

// Returns the first non-Ok status from the enclosing decoder; the if-initializer keeps s_ local to
// each use.
#define VELMORA_TRY(expr)                                            \
  do {                                                               \
    if (DecodeStatus s_ = (expr); s_ != DecodeStatus::Ok) return s_; \
  } while (0)

DecodeStatus decodePresContextRq(const Walker& w, size_t body, size_t end, TPresContextItem& ctx) {
  // The four fixed bytes are the context ID and three more that are not read.
  if (body + 4 > end) return DecodeStatus::Malformed;
  ctx.contextId = w.byte(body);
  // An even context ID, such as 2, is rejected.
  if (ctx.contextId % 2 == 0) return DecodeStatus::Malformed;
  size_t pos = body + 4;
  uint8_t type = 0;
  size_t subBody = 0, subEnd = 0;
  VELMORA_TRY(w.item(pos, end, type, subBody, subEnd));
  if (type != kSubItemAbstractSyntax) return DecodeStatus::Malformed;
  ctx.abstractSyntax.uid = w.text(subBody, subEnd);
  pos = subEnd;
  // The abstract syntax must come first and only transfer syntaxes may follow; zero of them is
  // accepted.
  while (pos < end) {
    VELMORA_TRY(w.item(pos, end, type, subBody, subEnd));
    if (type != kSubItemTransferSyntax) return DecodeStatus::Malformed;
    ctx.transferSyntaxes.push_back({w.text(subBody, subEnd)});
    pos = subEnd;
  }
  return DecodeStatus::Ok;
}

DecodeStatus decodePresContextAc(const Walker& w, size_t body, size_t end, TPresContextItem& ctx) {
  if (body + 4 > end) return DecodeStatus::Malformed;
  ctx.contextId = w.byte(body);
  // The result byte sits at offset 2; the ID parity is not checked here.
  ctx.result = w.byte(body + 2);
  size_t pos = body + 4;
  while (pos < end) {
    uint8_t type = 0;
    size_t subBody = 0, subEnd = 0;
    VELMORA_TRY(w.item(pos, end, type, subBody, subEnd));
    // At most one transfer syntax is allowed. None is accepted and leaves the list empty, whereas
    // the encoder would write implicit little endian.
    if (type != kSubItemTransferSyntax || !ctx.transferSyntaxes.empty()) {
      return DecodeStatus::Malformed;
    }
    ctx.transferSyntaxes.push_back({w.text(subBody, subEnd)});
    pos = subEnd;
  }
  return DecodeStatus::Ok;
}

// Sub-items the control does not know are skipped by their length, as PS3.8 lets a receiver do;
// without a maximum length sub-item the peer sets no limit (0).
DecodeStatus decodeUserInfo(const Walker& w, size_t body, size_t end, TUserInfoItem& info) {
  size_t pos = body;
  while (pos < end) {
    uint8_t type = 0;
    size_t subBody = 0, subEnd = 0;
    VELMORA_TRY(w.item(pos, end, type, subBody, subEnd));
    switch (type) {
      case kSubItemMaxLength:
        // A maximum length sub-item whose value is not 4 bytes is Malformed. A repeated sub-item
        // overwrites the earlier value.
        if (subEnd - subBody != 4) return DecodeStatus::Malformed;
        info.maxLength = w.u32(subBody);
        break;
      case kSubItemImpleClassUid:
        info.impleClassUid.value = w.text(subBody, subEnd);
        break;
      case kSubItemImpleVerName:
        info.impleVerName.value = w.text(subBody, subEnd);
        break;
      default:
        break;  // asynchronous operations, roles, extended negotiation, user identity, unknown
    }
    pos = subEnd;
  }
  return DecodeStatus::Ok;
}

DecodeStatus decodeAsso(std::span<const uint8_t> bytes, PduType type, TAssoPdu& out) {
  // The record is reset first; on an error it keeps whatever was filled before the failing item.
  out = TAssoPdu{};
  out.pduType = type;
  VELMORA_TRY(checkHeader(bytes, type, kAssoFixedSize));
  const size_t pduEnd = bytes.size();
  const Walker w(bytes, pduEnd);
  // The protocol version is stored without being checked; bytes 8 and 9 are skipped as reserved.
  out.protocolVersion = GetUInt16BE(&bytes[6]);
  // Titles keep all 16 bytes, padding included.
  out.calledAETitle = w.text(10, 10 + kAeTitleSize);
  out.callingAETitle = w.text(26, 26 + kAeTitleSize);

  const bool request = type == PduType::AssociateRq;
  const uint8_t contextType = request ? kItemPresContextRq : kItemPresContextAc;
  size_t pos = kAssoFixedSize;
  uint8_t itemType = 0;
  size_t body = 0, end = 0;

  // The application context must be the first item after the 74 fixed bytes.
  VELMORA_TRY(w.item(pos, pduEnd, itemType, body, end));
  if (itemType != kItemAppContext) return DecodeStatus::Malformed;
  out.appContext.uid = w.text(body, end);
  pos = end;

  // Presentation contexts and the user information item; items of any other type are skipped
  // by their length.
  bool haveUserInfo = false;
  while (pos < pduEnd) {
    VELMORA_TRY(w.item(pos, pduEnd, itemType, body, end));
    // A context item of the other direction's type counts as unknown here and is skipped.
    if (itemType == contextType) {
      TPresContextItem ctx;
      VELMORA_TRY(request ? decodePresContextRq(w, body, end, ctx)
                          : decodePresContextAc(w, body, end, ctx));
      out.presContexts.push_back(std::move(ctx));
    } else if (itemType == kItemUserInfo) {
      // A second user information item is Malformed.
      if (haveUserInfo) return DecodeStatus::Malformed;
      haveUserInfo = true;
      VELMORA_TRY(decodeUserInfo(w, body, end, out.userInfo));
    }
    pos = end;
  }
  // A request needs at least one presentation context, and both kinds need a user information
  // item.
  if (request && out.presContexts.empty()) return DecodeStatus::Malformed;
  return haveUserInfo ? DecodeStatus::Ok : DecodeStatus::Malformed;
}

DecodeStatus decodeShort(std::span<const uint8_t> bytes, PduType type) {
  VELMORA_TRY(checkHeader(bytes, type, kShortPduSize));
  // checkHeader already ties the size to the declared length, so this also requires that length to
  // be 4.
  return bytes.size() == kShortPduSize ? DecodeStatus::Ok : DecodeStatus::Malformed;
}

}  // namespace

// Adds up the lengths the encoder would write, including its implicit little endian substitute.
// When this returns true, encodeAssoPdu raises no PduError, because every sub-item is shorter than
// the item that holds it.
bool assoFits(const TAssoPdu& pdu) {
  const bool request = pdu.pduType == PduType::AssociateRq;
  if (pdu.appContext.uid.size() > kMaxItemLength) return false;
  for (const TPresContextItem& ctx : pdu.presContexts) {
    size_t length = 4;
    if (request) {
      // For example, a 17-character abstract syntax with transfer syntaxes of 17 and 19 characters
      // gives 4 + 21 + 21 + 23 = 69.
      length += 4 + ctx.abstractSyntax.uid.size();
      for (const TTranSyntaxItem& ts : ctx.transferSyntaxes) length += 4 + ts.uid.size();
    } else {
      length += 4 + (ctx.transferSyntaxes.empty() ? kImplicitLittleEndianUid.size()
                                                  : ctx.transferSyntaxes.front().uid.size());
    }
    if (length > kMaxItemLength) return false;
  }
  const size_t userInfo =
      8 + 4 + pdu.userInfo.impleClassUid.value.size() + 4 + pdu.userInfo.impleVerName.value.size();
  return userInfo <= kMaxItemLength;
}

std::vector<uint8_t> encodeAssoPdu(const TAssoPdu& pdu) {
  // Any type other than AssociateRq is encoded as an accept.
  const bool request = pdu.pduType == PduType::AssociateRq;
  std::vector<uint8_t> out;
  beginPdu(out, request ? PduType::AssociateRq : PduType::AssociateAc);
  appendUInt16BE(out, pdu.protocolVersion);
  appendUInt16BE(out, 0);
  appendBytes(out, aeTitleField(pdu.calledAETitle));
  appendBytes(out, aeTitleField(pdu.callingAETitle));
  // 32 reserved bytes complete the 74-byte fixed part.
  out.resize(out.size() + 32, 0);
  appendSubItem(out, kItemAppContext, pdu.appContext.uid);

  for (const TPresContextItem& ctx : pdu.presContexts) {
    const size_t start = out.size();
    appendUInt8(out, request ? kItemPresContextRq : kItemPresContextAc);
    appendUInt8(out, 0);
    appendUInt16BE(out, 0);
    appendUInt8(out, ctx.contextId);
    appendUInt8(out, 0);
    // The result byte is written only in an accept.
    appendUInt8(out, request ? 0 : ctx.result);
    appendUInt8(out, 0);
    if (request) {
      appendSubItem(out, kSubItemAbstractSyntax, ctx.abstractSyntax.uid);
      for (const TTranSyntaxItem& ts : ctx.transferSyntaxes) {
        appendSubItem(out, kSubItemTransferSyntax, ts.uid);
      }
    } else {
      // An accept carries one transfer syntax; later entries are ignored.
      appendSubItem(out, kSubItemTransferSyntax,
                    ctx.transferSyntaxes.empty() ? std::string(kImplicitLittleEndianUid)
                                                 : ctx.transferSyntaxes.front().uid);
    }
    closeItem(out, start);
  }

  const size_t start = out.size();
  appendUInt8(out, kItemUserInfo);
  appendUInt8(out, 0);
  appendUInt16BE(out, 0);
  // The maximum length sub-item is always written, even when it is 0.
  appendUInt8(out, kSubItemMaxLength);
  appendUInt8(out, 0);
  appendUInt16BE(out, 4);
  appendUInt32BE(out, pdu.userInfo.maxLength);
  appendSubItem(out, kSubItemImpleClassUid, pdu.userInfo.impleClassUid.value);
  appendSubItem(out, kSubItemImpleVerName, pdu.userInfo.impleVerName.value);
  closeItem(out, start);
  return closePdu(out);
}

std::vector<uint8_t> encodeAssoRj(const TAssoRjPdu& pdu) {
  return shortPdu(PduType::AssociateRj, pdu.result, pdu.source, pdu.reason);
}

std::vector<uint8_t> encodeAbort(const TAbortPdu& pdu) {
  // Byte 7 is reserved, so the source and reason take bytes 8 and 9.
  return shortPdu(PduType::Abort, 0, pdu.source, pdu.reason);
}

std::vector<uint8_t> encodeRelease(const TReleasePdu& pdu) {
  // The type is copied from the record as it is.
  return shortPdu(pdu.pduType, 0, 0, 0);
}

std::vector<uint8_t> encodeDataTf(const TDataTfPdu& pdu) {
  std::vector<uint8_t> out;
  beginPdu(out, PduType::DataTf);
  for (const TpresDataValueItem& item : pdu.items) {
    // This bound keeps the fragment size plus 2 within a u32.
    if (item.fragment.size() > 0xFFFFFFF0u) throw PduError("P-DATA fragment too long");
    // The PDV length counts the context ID and the control header: a 100-byte fragment gets 102
    // and takes up 106 bytes.
    appendUInt32BE(out, static_cast<uint32_t>(item.fragment.size() + 2));
    appendUInt8(out, item.contextId);
    appendUInt8(out, item.controlHeader);
    out.insert(out.end(), item.fragment.begin(), item.fragment.end());
  }
  if (out.size() - kPduHeaderSize > 0xFFFFFFFFu) throw PduError("P-DATA-TF PDU too long");
  return closePdu(out);
}

DecodeStatus decodeAssoRq(std::span<const uint8_t> bytes, TAssoPdu& out) {
  return decodeAsso(bytes, PduType::AssociateRq, out);
}

DecodeStatus decodeAssoAc(std::span<const uint8_t> bytes, TAssoPdu& out) {
  return decodeAsso(bytes, PduType::AssociateAc, out);
}

DecodeStatus decodeAssoRj(std::span<const uint8_t> bytes, TAssoRjPdu& out) {
  VELMORA_TRY(decodeShort(bytes, PduType::AssociateRj));
  // Result, source and reason are read from bytes 7 to 9.
  out = {bytes[7], bytes[8], bytes[9]};
  return DecodeStatus::Ok;
}

DecodeStatus decodeAbort(std::span<const uint8_t> bytes, TAbortPdu& out) {
  VELMORA_TRY(decodeShort(bytes, PduType::Abort));
  // Byte 7 is reserved and not read.
  out = {bytes[8], bytes[9]};
  return DecodeStatus::Ok;
}

DecodeStatus decodeRelease(std::span<const uint8_t> bytes, TReleasePdu& out) {
  // This check is needed before byte 0 is read to choose the type.
  if (bytes.empty()) return DecodeStatus::Malformed;
  const auto type = static_cast<PduType>(bytes[0]);
  if (type != PduType::ReleaseRq && type != PduType::ReleaseRp) return DecodeStatus::Malformed;
  VELMORA_TRY(decodeShort(bytes, type));
  out.pduType = type;
  return DecodeStatus::Ok;
}

DecodeStatus decodeDataTf(std::span<const uint8_t> bytes, TDataTfPdu& out) {
  out.items.clear();
  VELMORA_TRY(checkHeader(bytes, PduType::DataTf, kPduHeaderSize));
  size_t pos = kPduHeaderSize;
  const size_t end = bytes.size();
  // A P-DATA-TF with no PDV is Malformed.
  if (pos == end) return DecodeStatus::Malformed;
  while (pos < end) {
    // A PDV header cut off by the PDU end counts as an overrun.
    if (end - pos < 4) return DecodeStatus::Overrun;
    const uint32_t length = GetUInt32BE(&bytes[pos]);
    if (length < 2) return DecodeStatus::Malformed;
    // Comparing against the room left avoids the wrap that pos + 4 + length could cause.
    if (length > end - pos - 4) return DecodeStatus::Overrun;
    TpresDataValueItem item;
    item.contextId = bytes[pos + 4];
    item.controlHeader = bytes[pos + 5];
    item.fragment.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos + 6),
                         bytes.begin() + static_cast<std::ptrdiff_t>(pos + 4 + length));
    out.items.push_back(std::move(item));
    pos += 4 + size_t{length};
  }
  return DecodeStatus::Ok;
}

int GetAssoRqMessage(std::span<const uint8_t> bytes, TAssoPdu& out, bool& invalidData) {
  const DecodeStatus status = decodeAssoRq(bytes, out);
  // invalidData is true only for an overrun; a malformed request gives -1 with invalidData false.
  invalidData = status == DecodeStatus::Overrun;
  return status == DecodeStatus::Ok ? 0 : -1;
}

uint32_t FragmentSize(uint32_t peerMaxPduLength, uint32_t ownMaxPduLength) {
  uint32_t limit = kMaxDataPduLength;
  // A limit of 0 on either side means no limit, so it is left out of the minimum.
  if (peerMaxPduLength != 0) limit = std::min(limit, peerMaxPduLength);
  if (ownMaxPduLength != 0) limit = std::min(limit, ownMaxPduLength);
  limit = std::max(limit, kMinDataPduLength);
  // The limit is made even before the 6-byte header is subtracted: a limit of 16385 that lies
  // within the bounds gives 16384 - 6 = 16378.
  limit &= ~uint32_t{1};
  return limit - static_cast<uint32_t>(kPduHeaderSize);
}

namespace {

// Cuts `bytes` into P-DATA-TF PDUs of one PDV of at most `fragmentSize` bytes each, the last
// fragment marked as such; a command's fragments carry the command bit.
std::vector<std::vector<uint8_t>> buildFragmentPdus(std::span<const uint8_t> bytes,
                                                    uint8_t contextId, uint32_t fragmentSize,
                                                    bool command) {
  // A size of 0 would never advance pos.
  if (fragmentSize == 0) throw PduError("fragment size 0");
  // A command's non-last fragments carry only the command bit; a data set's carry 0.
  const uint8_t more = command ? kMchCommandBit : kMchDataMore;
  const uint8_t lastHeader = command ? kMchCommandLast : kMchDataLast;
  std::vector<std::vector<uint8_t>> pdus;
  size_t pos = 0;
  // The do-while makes empty input yield one PDU holding an empty last fragment. Ten bytes with a
  // size of 4 give fragments of 4, 4 and 2, the last marked last.
  do {
    const size_t n = std::min<size_t>(fragmentSize, bytes.size() - pos);
    const bool last = pos + n == bytes.size();
    TDataTfPdu pdu;
    pdu.items.push_back(
        {contextId, last ? lastHeader : more,
         std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                              bytes.begin() + static_cast<std::ptrdiff_t>(pos + n))});
    pdus.push_back(encodeDataTf(pdu));
    pos += n;
  } while (pos < bytes.size());
  return pdus;
}

}  // namespace

std::vector<std::vector<uint8_t>> buildDataSetPdus(std::span<const uint8_t> dataSet,
                                                   uint8_t contextId, uint32_t fragmentSize) {
  return buildFragmentPdus(dataSet, contextId, fragmentSize, false);
}

std::vector<uint8_t> buildCommandPdu(std::span<const uint8_t> command, uint8_t contextId,
                                     uint32_t fragmentSize) {
  std::vector<uint8_t> out;
  // The command's PDUs are joined into one buffer, while the data set's PDUs stay separate.
  for (const std::vector<uint8_t>& pdu : buildFragmentPdus(command, contextId, fragmentSize, true))
    out.insert(out.end(), pdu.begin(), pdu.end());
  return out;
}

}  // namespace velmora::network
