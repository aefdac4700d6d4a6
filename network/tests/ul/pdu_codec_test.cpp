/*
 * Checks the upper-layer PDU codec against fixed golden byte layouts. Encoders must reproduce the
 * fixtures exactly, and decoders must read them back into records that encode to the same bytes
 * again. Hand-built byte sequences then probe the decoder's rules. Malformed input (wrong type,
 * bad or missing items, a length that does not match the buffer) is told apart from Overrun (an
 * item reaching past the PDU end), and unknown items and user sub-items are skipped. The last
 * tests pin how the fragment size follows both sides' maximum lengths and how a data set is cut
 * into DATA-TF PDUs.
 */
#include "ul/pdu_codec.h"

#include <gtest/gtest.h>

#include <functional>

#include "bytes.h"
#include "pdu_fixtures.h"
#include "ul/comm_fun.h"

namespace velmora::network {
namespace {

using test::be16;
using test::be32;
using test::Bytes;
using test::text;

// Builds the request behind the golden fixture: AE titles shorter than 16 bytes, one presentation
// context with an abstract syntax and three transfer syntaxes, and user information of maximum
// length 16384, class UID "1.2.3" and version name "V1". Tests copy it and change one field, so
// any byte difference traces back to that field.
TAssoPdu requestRecord() {
  TAssoPdu rq;
  rq.calledAETitle = "STORESCP";
  rq.callingAETitle = "VELMORA";
  TPresContextItem ctx;
  ctx.contextId = 1;
  ctx.abstractSyntax.uid = "1.2.840.10008.1.1";
  ctx.transferSyntaxes = {{"1.2.840.10008.1.2"}, {"1.2.840.10008.1.2.1"}, {"1.2.840.10008.1.2.2"}};
  rq.presContexts.push_back(ctx);
  rq.userInfo = {16384, {"1.2.3"}, {"V1"}};
  return rq;
}

TEST(NetCommFun, ByteOrderAndWideText) {
  uint8_t b[4];
  // Put and Get of opposite byte order read back reversed: 0x01020304 written big-endian is 01 02
  // 03 04, which little-endian reads as 0x04030201.
  PutUInt32BE(b, 0x01020304);
  EXPECT_EQ(Bytes(b, b + 4), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(GetUInt32LE(b), 0x04030201u);
  PutUInt16LE(b, 0xA1B2);
  EXPECT_EQ(GetUInt16BE(b), 0xB2A1);
  EXPECT_EQ(HiWordOf(0x12345678), 0x1234);
  EXPECT_EQ(LoWordOf(0x12345678), 0x5678);
  // WideToBytes keeps only the low byte of each code unit, so U+0141 becomes 0x41. BytesToWide
  // widens each byte as is, 0xE9 to U+00E9, and keeps a zero byte as a character rather than
  // stopping at it.
  EXPECT_EQ(WideToBytes(u"AB\u0141"), std::string("AB\x41"));
  const uint8_t raw[] = {'A', 0xE9, 0x00};
  EXPECT_EQ(BytesToWide(raw, 3), (std::u16string{u'A', u'\u00E9', u'\0'}));
}

// The request record has AE titles shorter than 16 bytes, yet the golden decodes to space-padded
// titles, so the encoder pads them.
TEST(NetPduEncode, AssociateRqMatchesLayout) {
  EXPECT_EQ(encodeAssoPdu(requestRecord()), test::goldenAssoRq());
}

// Here the titles are already 16 bytes long, and the context carries only a result and one
// transfer syntax, with no abstract syntax set.
TEST(NetPduEncode, AssociateAcMatchesLayout) {
  TAssoPdu ac;
  ac.pduType = PduType::AssociateAc;
  ac.calledAETitle = "STORESCP        ";
  ac.callingAETitle = "VELMORA         ";
  TPresContextItem ctx;
  ctx.contextId = 1;
  ctx.result = kContextAccepted;
  ctx.transferSyntaxes = {{"1.2.840.10008.1.2"}};
  ac.presContexts.push_back(ctx);
  ac.userInfo = {32768, {"1.2.3.4"}, {"SCP"}};
  EXPECT_EQ(encodeAssoPdu(ac), test::goldenAssoAc());
}

// Release PDUs differ only in the type given to the record; the abort is encoded from a default
// record.
TEST(NetPduEncode, ShortPdusMatchLayout) {
  EXPECT_EQ(encodeAssoRj(kCallingAeRejected), test::goldenAssoRj());
  EXPECT_EQ(encodeRelease({PduType::ReleaseRq}), test::goldenReleaseRq());
  EXPECT_EQ(encodeRelease({PduType::ReleaseRp}), test::goldenReleaseRp());
  EXPECT_EQ(encodeAbort({}), test::goldenAbort());
}

// The second argument is the presentation context ID. The golden decodes to one item marked as the
// last command fragment, holding the three bytes unchanged.
TEST(NetPduEncode, DataTfMatchesLayout) {
  const Bytes command{0xAA, 0xBB, 0xCC};
  EXPECT_EQ(buildCommandPdu(command, 1), test::goldenDataTf());
}

// After the 6-byte PDU header and the 4 bytes of protocol version and reserved field, the called
// title occupies bytes 10 to 25 and the calling title bytes 26 to 41. A 20-byte title keeps its
// first 16 bytes and a 3-byte one gets 13 spaces. The total size equals the golden's because both
// fields are fixed width.
TEST(NetPduEncode, AeTitlesAreCutOrPaddedTo16Bytes) {
  TAssoPdu rq = requestRecord();
  rq.calledAETitle = "ABCDEFGHIJKLMNOPQRST";
  rq.callingAETitle = "ABC";
  const Bytes bytes = encodeAssoPdu(rq);
  EXPECT_EQ(Bytes(bytes.begin() + 10, bytes.begin() + 26), text("ABCDEFGHIJKLMNOP"));
  EXPECT_EQ(Bytes(bytes.begin() + 26, bytes.begin() + 42), text("ABC             "));
  EXPECT_EQ(bytes.size(), test::goldenAssoRq().size());
}

// Empty strings still produce their sub-items with length 0 instead of being dropped. The expected
// tail is user information of length 16: the maximum length sub-item (4-byte header plus value 0,
// 8 bytes), then the class UID and version name sub-items of 4 header bytes each.
TEST(NetPduEncode, EmptyImplementationStringsKeepTheirSubItems) {
  TAssoPdu rq = requestRecord();
  rq.userInfo = {0, {""}, {""}};
  const Bytes bytes = encodeAssoPdu(rq);
  const Bytes tail = Bytes{0x50, 0x00} + be16(16) + Bytes{0x51, 0x00} + be16(4) + be32(0) +
                     Bytes{0x52, 0x00, 0x00, 0x00, 0x55, 0x00, 0x00, 0x00};
  ASSERT_GE(bytes.size(), tail.size());
  EXPECT_EQ(Bytes(bytes.end() - static_cast<std::ptrdiff_t>(tail.size()), bytes.end()), tail);
}

// 70000 bytes cannot fit the 16-bit length of a sub-item, whose largest value is 65535, so the
// encoder must throw PduError.
TEST(NetPduEncode, OverlongUidIsRefused) {
  TAssoPdu rq = requestRecord();
  rq.userInfo.impleClassUid.value.assign(70000, '1');
  EXPECT_THROW(encodeAssoPdu(rq), PduError);
}

// Decodes each golden and checks the fields. For the association PDUs and the reject it then
// encodes the record again: the decoded AE titles keep their trailing spaces, and encoding them
// gives the golden bytes back.
TEST(NetPduDecode, GoldenPdusRoundTrip) {
  TAssoPdu rq;
  ASSERT_EQ(decodeAssoRq(test::goldenAssoRq(), rq), DecodeStatus::Ok);
  EXPECT_EQ(rq.calledAETitle, "STORESCP        ");
  EXPECT_EQ(rq.callingAETitle, "VELMORA         ");
  EXPECT_EQ(rq.appContext.uid, "1.2.840.10008.3.1.1.1");
  ASSERT_EQ(rq.presContexts.size(), 1u);
  EXPECT_EQ(rq.presContexts[0].contextId, 1);
  EXPECT_EQ(rq.presContexts[0].abstractSyntax.uid, "1.2.840.10008.1.1");
  EXPECT_EQ(rq.presContexts[0].transferSyntaxes.size(), 3u);
  EXPECT_EQ(rq.userInfo.maxLength, 16384u);
  EXPECT_EQ(rq.userInfo.impleClassUid.value, "1.2.3");
  EXPECT_EQ(rq.userInfo.impleVerName.value, "V1");
  EXPECT_EQ(encodeAssoPdu(rq), test::goldenAssoRq());

  TAssoPdu ac;
  ASSERT_EQ(decodeAssoAc(test::goldenAssoAc(), ac), DecodeStatus::Ok);
  ASSERT_EQ(ac.presContexts.size(), 1u);
  EXPECT_EQ(ac.presContexts[0].result, kContextAccepted);
  EXPECT_EQ(ac.presContexts[0].transferSyntaxes.at(0).uid, "1.2.840.10008.1.2");
  EXPECT_EQ(ac.userInfo.maxLength, 32768u);
  EXPECT_EQ(ac.userInfo.impleVerName.value, "SCP");
  EXPECT_EQ(encodeAssoPdu(ac), test::goldenAssoAc());

  TAssoRjPdu rj;
  ASSERT_EQ(decodeAssoRj(test::goldenAssoRj(), rj), DecodeStatus::Ok);
  EXPECT_EQ(encodeAssoRj(rj), test::goldenAssoRj());
  TAbortPdu abort;
  ASSERT_EQ(decodeAbort(test::goldenAbort(), abort), DecodeStatus::Ok);
  TReleasePdu release;
  ASSERT_EQ(decodeRelease(test::goldenReleaseRp(), release), DecodeStatus::Ok);
  EXPECT_EQ(release.pduType, PduType::ReleaseRp);
  TDataTfPdu data;
  ASSERT_EQ(decodeDataTf(test::goldenDataTf(), data), DecodeStatus::Ok);
  ASSERT_EQ(data.items.size(), 1u);
  EXPECT_EQ(data.items[0].controlHeader, kMchCommandLast);
  EXPECT_EQ(data.items[0].fragment, (Bytes{0xAA, 0xBB, 0xCC}));
}

// Decodes `bytes` with the decoder that belongs to its golden PDU.
using Decoder = std::function<DecodeStatus(std::span<const uint8_t>)>;

// One golden PDU with its decoder. Each decoder builds a fresh record per call and returns only
// the status, so one table can drive every PDU kind.
struct GoldenCase {
  const char* name;
  Bytes bytes;
  Decoder decode;
};

// Release request and reply share decodeRelease, which reports in the record the type it read.
std::vector<GoldenCase> goldenCases() {
  return {
      {"AssociateRq", test::goldenAssoRq(),
       [](auto b) {
         TAssoPdu p;
         return decodeAssoRq(b, p);
       }},
      {"AssociateAc", test::goldenAssoAc(),
       [](auto b) {
         TAssoPdu p;
         return decodeAssoAc(b, p);
       }},
      {"AssociateRj", test::goldenAssoRj(),
       [](auto b) {
         TAssoRjPdu p;
         return decodeAssoRj(b, p);
       }},
      {"ReleaseRq", test::goldenReleaseRq(),
       [](auto b) {
         TReleasePdu p;
         return decodeRelease(b, p);
       }},
      {"ReleaseRp", test::goldenReleaseRp(),
       [](auto b) {
         TReleasePdu p;
         return decodeRelease(b, p);
       }},
      {"Abort", test::goldenAbort(),
       [](auto b) {
         TAbortPdu p;
         return decodeAbort(b, p);
       }},
      {"DataTf", test::goldenDataTf(),
       [](auto b) {
         TDataTfPdu p;
         return decodeDataTf(b, p);
       }},
  };
}

// Each decoder must accept its golden whole. It must refuse every shorter prefix, from 0 bytes up
// to one byte short, and the golden with one extra zero byte, so the buffer has to hold exactly
// one PDU whose length field matches it. Only "not Ok" is checked, so a prefix may end as
// Malformed or Overrun.
TEST(NetPduDecode, EveryProperPrefixIsRefused) {
  for (const GoldenCase& c : goldenCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.decode(c.bytes), DecodeStatus::Ok);
    for (size_t n = 0; n < c.bytes.size(); ++n) {
      SCOPED_TRACE(n);
      EXPECT_NE(c.decode(std::span<const uint8_t>(c.bytes.data(), n)), DecodeStatus::Ok);
    }
    Bytes longer = c.bytes;
    longer.push_back(0);
    EXPECT_NE(c.decode(longer), DecodeStatus::Ok);
  }
}

// Each decoder answers Malformed for a PDU of another kind, even one that is well formed in
// itself.
TEST(NetPduDecode, WrongPduTypeIsRefused) {
  TAssoPdu asso;
  EXPECT_EQ(decodeAssoRq(test::goldenAssoAc(), asso), DecodeStatus::Malformed);
  EXPECT_EQ(decodeAssoAc(test::goldenAssoRq(), asso), DecodeStatus::Malformed);
  TReleasePdu release;
  EXPECT_EQ(decodeRelease(test::goldenAbort(), release), DecodeStatus::Malformed);
  TDataTfPdu data;
  EXPECT_EQ(decodeDataTf(test::goldenAbort(), data), DecodeStatus::Malformed);
}

// Request built from pieces so that single items can be replaced.
struct RqParts {
  // Application context item: type 0x10, a reserved byte, a 16-bit length of 21, then the
  // 21-character UID.
  Bytes appContext = Bytes{0x10, 0x00} + be16(21) + text("1.2.840.10008.3.1.1.1");
  // Presentation context item of length 29: context ID 1 at byte 4 plus three reserved bytes (4),
  // an abstract syntax sub-item of 4 + 17 bytes (21), and an empty transfer syntax sub-item (4).
  // The cases patch bytes by offset: byte 4 is the context ID, the fourth byte from the end is the
  // transfer syntax type, and the last byte is the low byte of its length.
  Bytes contexts = Bytes{0x20, 0x00} + be16(29) + Bytes{0x01, 0x00, 0x00, 0x00} +
                   Bytes{0x30, 0x00} + be16(17) + text("1.2.840.10008.1.1") + Bytes{0x40, 0x00} +
                   be16(0);
  // User information of length 8, holding only a maximum length sub-item with the value 0.
  Bytes userInfo = Bytes{0x50, 0x00} + be16(8) + Bytes{0x51, 0x00} + be16(4) + be32(0);

  // The declared length counts everything after the 6-byte header: 68 fixed bytes (2 version, 2
  // reserved, 16 called title, 16 calling title, 32 reserved) plus the items. extraLength raises
  // the declared length past the bytes actually built.
  Bytes pdu(uint32_t extraLength = 0) const {
    const Bytes items = appContext + contexts + userInfo;
    return Bytes{0x01, 0x00} + be32(static_cast<uint32_t>(68 + items.size()) + extraLength) +
           Bytes{0x00, 0x01, 0x00, 0x00} + text("CALLED          ") + text("CALLING         ") +
           test::zeros(32) + items;
  }
};

struct MalformedCase {
  const char* name;
  std::function<Bytes()> make;
  DecodeStatus expected;
};

// Each case changes one part of the well-formed request, and together they fix the line between
// the two failures. An item that overruns its enclosing item while still inside the PDU is
// Malformed. One that reaches past the PDU end, or trailing bytes too few for a 4-byte item
// header, is Overrun. A declared PDU length larger than the buffer is Malformed, not Overrun.
TEST(NetPduDecode, MalformedRequestsTable) {
  const std::vector<MalformedCase> cases = {
      {"well formed", [] { return RqParts{}.pdu(); }, DecodeStatus::Ok},
      {"even context id",
       [] {
         RqParts p;
         p.contexts[4] = 0x02;
         return p.pdu();
       },
       DecodeStatus::Malformed},
      {"application context type wrong",
       [] {
         RqParts p;
         p.appContext[0] = 0x11;
         return p.pdu();
       },
       DecodeStatus::Malformed},
      {"no presentation context",
       [] {
         RqParts p;
         p.contexts.clear();
         return p.pdu();
       },
       DecodeStatus::Malformed},
      {"abstract syntax sub-item missing",
       [] {
         RqParts p;
         p.contexts = Bytes{0x20, 0x00} + be16(8) + Bytes{0x01, 0x00, 0x00, 0x00} +
                      Bytes{0x40, 0x00} + be16(0);
         return p.pdu();
       },
       DecodeStatus::Malformed},
      {"unknown sub-item in a context",
       [] {
         RqParts p;
         // Puts 0x41 in place of the transfer syntax type 0x40. Unknown sub-items inside a
         // presentation context are refused, while unknown sub-items of the user information are
         // skipped.
         p.contexts[p.contexts.size() - 4] = 0x41;
         return p.pdu();
       },
       DecodeStatus::Malformed},
      {"transfer syntax runs past its item",
       [] {
         RqParts p;
         // Length 5 with no bytes left in the context item; the next 5 bytes belong to the user
         // information, so the read stays inside the PDU.
         p.contexts[p.contexts.size() - 1] = 0x05;
         return p.pdu();
       },
       DecodeStatus::Malformed},
      {"user information missing",
       [] {
         RqParts p;
         p.userInfo.clear();
         return p.pdu();
       },
       DecodeStatus::Malformed},
      {"maximum length sub-item missing: no limit",
       [] {
         RqParts p;
         // Length 4 is one empty class UID sub-item; decoding succeeds, and the missing maximum
         // length means no limit.
         p.userInfo = Bytes{0x50, 0x00} + be16(4) + Bytes{0x52, 0x00} + be16(0);
         return p.pdu();
       },
       DecodeStatus::Ok},
      {"maximum length after the class UID",
       [] {
         RqParts p;
         // Length 12 is 4 for the empty class UID sub-item plus 8 for the maximum length; the
         // sub-items are accepted in this order too.
         p.userInfo = Bytes{0x50, 0x00} + be16(12) + Bytes{0x52, 0x00} + be16(0) +
                      Bytes{0x51, 0x00} + be16(4) + be32(0);
         return p.pdu();
       },
       DecodeStatus::Ok},
      {"maximum length of 2 bytes",
       [] {
         RqParts p;
         // The maximum length value must be 4 bytes; a 2-byte one is Malformed.
         p.userInfo = Bytes{0x50, 0x00} + be16(6) + Bytes{0x51, 0x00} + be16(2) + Bytes{0, 0};
         return p.pdu();
       },
       DecodeStatus::Malformed},
      {"user identity sub-item is skipped",
       [] {
         RqParts p;
         // Length 13 is 8 for the maximum length plus 5 for a sub-item with 1 byte of value.
         p.userInfo = Bytes{0x50, 0x00} + be16(13) + Bytes{0x51, 0x00} + be16(4) + be32(0) +
                      Bytes{0x58, 0x00} + be16(1) + Bytes{0x01};
         return p.pdu();
       },
       DecodeStatus::Ok},
      {"unknown sub-item type is skipped",
       [] {
         RqParts p;
         p.userInfo = Bytes{0x50, 0x00} + be16(13) + Bytes{0x51, 0x00} + be16(4) + be32(0) +
                      Bytes{0x5F, 0x00} + be16(1) + Bytes{0x01};
         return p.pdu();
       },
       DecodeStatus::Ok},
      {"role selection and extended negotiation are skipped",
       [] {
         RqParts p;
         p.userInfo = Bytes{0x50, 0x00} + be16(18) + Bytes{0x51, 0x00} + be16(4) + be32(0) +
                      Bytes{0x54, 0x00} + be16(1) + Bytes{0x01} + Bytes{0x56, 0x00} + be16(1) +
                      Bytes{0x01};
         return p.pdu();
       },
       DecodeStatus::Ok},
      {"last sub-item runs past the PDU end",
       [] {
         RqParts p;
         // The user information claims 13 bytes, but its last sub-item claims 40 with only 1 byte
         // behind it, and that byte ends the PDU.
         p.userInfo = Bytes{0x50, 0x00} + be16(13) + Bytes{0x51, 0x00} + be16(4) + be32(0) +
                      Bytes{0x55, 0x00} + be16(40) + Bytes{0x41};
         return p.pdu();
       },
       DecodeStatus::Overrun},
      {"user information runs past the PDU end",
       [] {
         RqParts p;
         p.userInfo = Bytes{0x50, 0x00} + be16(100) + Bytes{0x51, 0x00} + be16(4) + be32(0);
         return p.pdu();
       },
       DecodeStatus::Overrun},
      {"unknown item after the user information is skipped",
       [] {
         RqParts p;
         p.userInfo = p.userInfo + Bytes{0x52, 0x00, 0x00, 0x00};
         return p.pdu();
       },
       DecodeStatus::Ok},
      {"unknown item before the user information is skipped",
       [] {
         RqParts p;
         p.contexts = p.contexts + Bytes{0x60, 0x00} + be16(3) + Bytes{1, 2, 3};
         return p.pdu();
       },
       DecodeStatus::Ok},
      {"unknown item running past the PDU end",
       [] {
         RqParts p;
         p.contexts = p.contexts + Bytes{0x60, 0x00} + be16(300) + Bytes{1, 2, 3};
         return p.pdu();
       },
       DecodeStatus::Overrun},
      {"bytes after the user information that are no item",
       [] {
         RqParts p;
         // Two bytes cannot hold a 4-byte item header, so reading one would pass the PDU end.
         p.userInfo = p.userInfo + Bytes{0x52, 0x00};
         return p.pdu();
       },
       DecodeStatus::Overrun},
      {"two user information items",
       [] {
         RqParts p;
         p.userInfo = p.userInfo + p.userInfo;
         return p.pdu();
       },
       DecodeStatus::Malformed},
      {"PDU length beyond the buffer", [] { return RqParts{}.pdu(4); }, DecodeStatus::Malformed},
  };
  // GetAssoRqMessage must agree with decodeAssoRq: 0 for Ok and -1 otherwise, with invalidData set
  // only for Overrun, so callers of either see the same verdict.
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    TAssoPdu rq;
    const Bytes bytes = c.make();
    EXPECT_EQ(decodeAssoRq(bytes, rq), c.expected);
    bool invalidData = false;
    EXPECT_EQ(GetAssoRqMessage(bytes, rq, invalidData), c.expected == DecodeStatus::Ok ? 0 : -1);
    EXPECT_EQ(invalidData, c.expected == DecodeStatus::Overrun);
  }
}

// User information without a maximum length: an unknown 0x5F sub-item (5 bytes), class UID "1.2"
// (4 + 3) and version name "V" (4 + 1), 17 in all. An unknown 0x60 item is put before the
// presentation context.
TEST(NetPduDecode, RequestWithoutMaximumLengthSetsNoLimit) {
  RqParts p;
  p.userInfo = Bytes{0x50, 0x00} + be16(17) + Bytes{0x5F, 0x00} + be16(1) + Bytes{0x01} +
               Bytes{0x52, 0x00} + be16(3) + text("1.2") + Bytes{0x55, 0x00} + be16(1) + text("V");
  p.contexts = Bytes{0x60, 0x00} + be16(2) + Bytes{9, 9} + p.contexts;
  TAssoPdu rq;
  // A stale 77 is preset to show that decoding writes 0 rather than keeping what the record held.
  rq.userInfo.maxLength = 77;
  ASSERT_EQ(decodeAssoRq(p.pdu(), rq), DecodeStatus::Ok);
  EXPECT_EQ(rq.userInfo.maxLength, 0u);
  EXPECT_EQ(rq.userInfo.impleClassUid.value, "1.2");
  EXPECT_EQ(rq.userInfo.impleVerName.value, "V");
  ASSERT_EQ(rq.presContexts.size(), 1u);
  // A limit of 0 on both sides gives kMaxDataPduLength - 6, which the fragment table below puts at
  // 65528.
  EXPECT_EQ(FragmentSize(rq.userInfo.maxLength, 0), kMaxDataPduLength - 6);
}

TEST(NetPduDecode, AcceptSkipsUnknownUserSubItemsAndKeepsRefusedContexts) {
  // The length is 68 + 25 + 12 + 17. That covers the application context (4 + 21), a context reply
  // of 4 + 8 for context 3 with result 3 and an empty transfer syntax, and user information of 4 +
  // 13 ending in an unknown 0x59 sub-item. A refused context is still kept in presContexts with
  // its result.
  const Bytes ac = Bytes{0x02, 0x00} + be32(68 + 25 + 12 + 17) + Bytes{0x00, 0x01, 0x00, 0x00} +
                   text("A               ") + text("B               ") + test::zeros(32) +
                   Bytes{0x10, 0x00} + be16(21) + text("1.2.840.10008.3.1.1.1") +
                   Bytes{0x21, 0x00} + be16(8) + Bytes{0x03, 0x00, 0x03, 0x00} + Bytes{0x40, 0x00} +
                   be16(0) + Bytes{0x50, 0x00} + be16(13) + Bytes{0x51, 0x00} + be16(4) + be32(0) +
                   Bytes{0x59, 0x00} + be16(1) + Bytes{0x00};
  TAssoPdu decoded;
  ASSERT_EQ(decodeAssoAc(ac, decoded), DecodeStatus::Ok);
  ASSERT_EQ(decoded.presContexts.size(), 1u);
  EXPECT_EQ(decoded.presContexts[0].contextId, 3);
  EXPECT_EQ(decoded.presContexts[0].result, kContextAbstractSyntaxNotSupported);
}

// An accept with an item the user does not know before its user information, and user
// information with a user identity answer and no maximum length: the peer sets no limit.
TEST(NetPduDecode, AcceptSkipsUnknownItemsAndMayLackAMaximumLength) {
  // A class UID of 4 + 3 bytes, then a 0x59 sub-item whose 4 bytes are a 16-bit length of 2 and
  // two bytes. There is no maximum length sub-item, and the whole is 15 bytes.
  const Bytes userInfo = Bytes{0x52, 0x00} + be16(3) + text("1.2") + Bytes{0x59, 0x00} + be16(4) +
                         be16(2) + Bytes{0x4F, 0x4B};
  // Context reply of 4 + 4 + 17 = 25 bytes for context 1 with one transfer syntax, then an unknown
  // 0x6A item of 2 bytes ahead of the user information.
  const Bytes items = Bytes{0x10, 0x00} + be16(21) + text("1.2.840.10008.3.1.1.1") +
                      Bytes{0x21, 0x00} + be16(25) + Bytes{0x01, 0x00, 0x00, 0x00} +
                      Bytes{0x40, 0x00} + be16(17) + text("1.2.840.10008.1.2") + Bytes{0x6A, 0x00} +
                      be16(2) + Bytes{7, 7} + Bytes{0x50, 0x00} + be16(uint16_t(userInfo.size())) +
                      userInfo;
  const Bytes ac = Bytes{0x02, 0x00} + be32(uint32_t(68 + items.size())) +
                   Bytes{0x00, 0x01, 0x00, 0x00} + text("A               ") +
                   text("B               ") + test::zeros(32) + items;
  TAssoPdu decoded;
  // Preset to 77, so the 0 checked below proves the decoder wrote it.
  decoded.userInfo.maxLength = 77;
  ASSERT_EQ(decodeAssoAc(ac, decoded), DecodeStatus::Ok);
  ASSERT_EQ(decoded.presContexts.size(), 1u);
  EXPECT_EQ(decoded.presContexts[0].contextId, 1);
  EXPECT_EQ(decoded.userInfo.maxLength, 0u);
  EXPECT_EQ(decoded.userInfo.impleClassUid.value, "1.2");
  EXPECT_EQ(FragmentSize(decoded.userInfo.maxLength, 0), kMaxDataPduLength - 6);
}

// In data PDUs, a PDU with no item at all is Malformed, and so is an item whose length of 1 covers
// the context ID but not the control header. Three cases are all Overrun: an item claiming more
// bytes than the PDU holds, 2 bytes left where a 4-byte item length is needed, and a length of
// 0xFFFFFFFF with 2 bytes behind it.
TEST(NetPduDecode, MalformedDataTfTable) {
  struct Case {
    const char* name;
    Bytes bytes;
    DecodeStatus expected;
  };
  const std::vector<Case> cases = {
      {"no item", Bytes{0x04, 0x00} + be32(0), DecodeStatus::Malformed},
      {"item of length 1", Bytes{0x04, 0x00} + be32(5) + be32(1) + Bytes{0x01},
       DecodeStatus::Malformed},
      {"item past the PDU end", Bytes{0x04, 0x00} + be32(6) + be32(10) + Bytes{0x01, 0x00},
       DecodeStatus::Overrun},
      {"item header cut", Bytes{0x04, 0x00} + be32(8) + be32(2) + Bytes{0x01, 0x00, 0xAA, 0xBB},
       DecodeStatus::Overrun},
      {"item length near 4 GiB", Bytes{0x04, 0x00} + be32(6) + be32(0xFFFFFFFF) + Bytes{1, 0},
       DecodeStatus::Overrun},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDataTfPdu pdu;
    EXPECT_EQ(decodeDataTf(c.bytes, pdu), c.expected);
  }
}

TEST(NetPduDecode, DataTfTakesEveryItemInOrder) {
  // PDU length 15 is two items of 4 + 3 and 4 + 4 bytes. Each item length counts the context ID,
  // the control header and the fragment, so the overhead per item is 6 bytes. Header 0x03 reads as
  // kMchCommandLast and 0x02 as kMchDataLast, and encoding the record again gives the same bytes.
  const Bytes bytes = Bytes{0x04, 0x00} + be32(15) + be32(3) + Bytes{0x01, 0x03, 0xAA} + be32(4) +
                      Bytes{0x01, 0x02, 0xBB, 0xCC};
  TDataTfPdu pdu;
  ASSERT_EQ(decodeDataTf(bytes, pdu), DecodeStatus::Ok);
  ASSERT_EQ(pdu.items.size(), 2u);
  EXPECT_EQ(pdu.items[0].controlHeader, kMchCommandLast);
  EXPECT_EQ(pdu.items[0].fragment, Bytes{0xAA});
  EXPECT_EQ(pdu.items[1].controlHeader, kMchDataLast);
  EXPECT_EQ(pdu.items[1].fragment, (Bytes{0xBB, 0xCC}));
  EXPECT_EQ(encodeDataTf(pdu), bytes);
}

TEST(NetPduDecode, ShortPdusOfAnotherLengthAreRefused) {
  const Bytes longRelease = Bytes{0x06, 0x00} + be32(5) + Bytes{0, 0, 0, 0, 0};
  TReleasePdu release;
  EXPECT_EQ(decodeRelease(longRelease, release), DecodeStatus::Malformed);
  const Bytes longAbort = Bytes{0x07, 0x00} + be32(6) + Bytes{0, 0, 0, 0, 0, 0};
  TAbortPdu abort;
  EXPECT_EQ(decodeAbort(longAbort, abort), DecodeStatus::Malformed);
}

// FragmentSize takes the peer's and our maximum lengths, 0 meaning no limit. The cases fit this
// rule: take the smaller nonzero limit, at most 65534, subtract 6 bytes of item overhead, lower
// the result to an even count, and never go below 2. So 16385 gives 16379, lowered to 16378;
// 100000 against 200000 gives 65528; and 4 or 9 give 2.
TEST(NetFragments, SizeFollowsBothMaximumLengths) {
  struct Case {
    uint32_t peer, own, expected;
  };
  const Case cases[] = {
      {16384, 16384, 16378},
      {100000, 200000, 65528},
      {0, 16384, 16378},
      {0, 0, 65528},
      {16385, 0, 16378},
      {100, 16384, 94},
      {4096, 16384, 4090},
      {4, 0, 2},
      {9, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.peer << " " << c.own);
    EXPECT_EQ(FragmentSize(c.peer, c.own), c.expected);
  }
}

// With 4 as the third argument, fragments hold at most 4 bytes, for context 3: 9 bytes give 4, 4
// and 1, and an empty data set still gives one empty PDU. Only the last PDU carries kMchDataLast,
// all earlier ones kMchDataMore.
TEST(NetFragments, DataSetIsCutWithLastFragmentMarked) {
  struct Case {
    size_t size;
    std::vector<size_t> fragments;
  };
  const Case cases[] = {{0, {0}}, {3, {3}}, {5, {4, 1}}, {8, {4, 4}}, {9, {4, 4, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Bytes dataSet(c.size);
    // Each byte holds its index, so a fragment that is shifted or out of order fails the
    // comparison of the joined bytes.
    for (size_t i = 0; i < c.size; ++i) dataSet[i] = static_cast<uint8_t>(i);
    const auto pdus = buildDataSetPdus(dataSet, 3, 4);
    ASSERT_EQ(pdus.size(), c.fragments.size());
    Bytes joined;
    for (size_t i = 0; i < pdus.size(); ++i) {
      TDataTfPdu pdu;
      ASSERT_EQ(decodeDataTf(pdus[i], pdu), DecodeStatus::Ok);
      ASSERT_EQ(pdu.items.size(), 1u);
      EXPECT_EQ(pdu.items[0].contextId, 3);
      EXPECT_EQ(pdu.items[0].controlHeader, i + 1 == pdus.size() ? kMchDataLast : kMchDataMore);
      EXPECT_EQ(pdu.items[0].fragment.size(), c.fragments[i]);
      joined = joined + pdu.items[0].fragment;
    }
    EXPECT_EQ(joined, dataSet);
  }
}

}  // namespace
}  // namespace velmora::network
