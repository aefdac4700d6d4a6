/*
 * Tests the DIMSE command layer. C-ECHO and C-STORE command templates are filled in and encoded,
 * and the bytes must equal the implicit VR little endian golden sets built here, group length
 * values included. Received commands are parsed into a TReceivedMess that the response builders
 * and readers then take as their input. Truncated or malformed input must give a command field of
 * -1. Other tests join command fragments from a P-DATA PDU, run the message ID counter through a
 * wrap, and check generated instance UIDs.
 */
#include "dimse/command_set.h"

#include <gtest/gtest.h>

#include <set>

#include "bytes.h"
#include "dimse/dimse_message.h"
#include "ul/codes.h"
#include "ul/pdu_codec.h"

namespace velmora::network {
namespace {

using test::Bytes;
using test::le16;
using test::le32;
using test::text;

// Implicit VR little endian element: tag, 32-bit length, value.
Bytes elem(uint16_t element, const Bytes& value) {
  // Group 0000 is fixed. Being implicit VR, the element has no VR field, so each element costs 8
  // header bytes plus its value.
  return le16(0x0000) + le16(element) + le32(static_cast<uint32_t>(value.size())) + value;
}

// UIDs as we write them: padded with a NUL.
const Bytes kVerification = text("1.2.840.10008.1.1") + Bytes{0};
// The NUL makes each UID even: 25+1=26 bytes here, 7+1=8 for kInstance, 17+1=18 for kVerification.
const Bytes kSecondaryCapture = text("1.2.840.10008.5.1.4.1.1.7") + Bytes{0};
const Bytes kInstance = text("1.2.3.4") + Bytes{0};

// The group length counts everything after the (0000,0000) element: 8+18 for the class, plus three
// 10-byte US elements, gives 56. The whole set is 12+56=68, the GetLength checked below. A data
// set type of 0x0101 says no data set follows.
Bytes goldenCEchoRq(uint16_t id) {
  return elem(0x0000, le32(56)) + elem(0x0002, kVerification) + elem(0x0100, le16(0x0030)) +
         elem(0x0110, le16(id)) + elem(0x0800, le16(0x0101));
}

// 26 for the class, plus four 10-byte US elements, gives 66. The message ID answered sits in
// (0000,0120), not (0000,0110).
Bytes goldenCEchoRsp(uint16_t id) {
  return elem(0x0000, le32(66)) + elem(0x0002, kVerification) + elem(0x0100, le16(0x8030)) +
         elem(0x0120, le16(id)) + elem(0x0800, le16(0x0101)) + elem(0x0900, le16(0));
}

// 34 for the class, 40 for four US elements, 16 for the instance, 8 for the empty (0000,1030) and
// 10 for (0000,1031) give 108. A data set type of 0 means a data set follows.
Bytes goldenCStoreRq(uint16_t id) {
  return elem(0x0000, le32(108)) + elem(0x0002, kSecondaryCapture) + elem(0x0100, le16(0x0001)) +
         elem(0x0110, le16(id)) + elem(0x0700, le16(1)) + elem(0x0800, le16(0)) +
         elem(0x1000, kInstance) + elem(0x1030, {}) + elem(0x1031, le16(0));
}

// 34 + 40 + 16 = 90.
Bytes goldenCStoreRsp(uint16_t id, uint16_t status) {
  return elem(0x0000, le32(90)) + elem(0x0002, kSecondaryCapture) + elem(0x0100, le16(0x8001)) +
         elem(0x0120, le16(id)) + elem(0x0800, le16(0x0101)) + elem(0x0900, le16(status)) +
         elem(0x1000, kInstance);
}

TEST(NetCommandTemplates, EncodeAsBuilt) {
  EXPECT_EQ(TCEchoRqMess().encode(), goldenCEchoRq(0));
  EXPECT_EQ(TCEchoRspMess().encode(), goldenCEchoRsp(1));
  // An unfilled template has empty UID values, so its group length shrinks to 74 and its GetLength
  // becomes 12+74=86.
  const Bytes storeRq = elem(0x0000, le32(74)) + elem(0x0002, {}) + elem(0x0100, le16(1)) +
                        elem(0x0110, le16(0)) + elem(0x0700, le16(1)) + elem(0x0800, le16(0)) +
                        elem(0x1000, {}) + elem(0x1030, {}) + elem(0x1031, le16(0));
  EXPECT_EQ(TCStoreRqMess().encode(), storeRq);
  const Bytes storeRsp = elem(0x0000, le32(56)) + elem(0x0002, {}) + elem(0x0100, le16(0x8001)) +
                         elem(0x0120, le16(0)) + elem(0x0800, le16(0x0101)) +
                         elem(0x0900, le16(0)) + elem(0x1000, {});
  EXPECT_EQ(TCStoreRspMess().encode(), storeRsp);
  EXPECT_EQ(TCEchoRqMess().GetLength(), 68);
  EXPECT_EQ(TCStoreRqMess().GetLength(), 86);
}

TEST(NetCommandTemplates, CompletedRequestsMatchLayout) {
  TCEchoRqMess echo;
  completeCEchoRq(echo, 7);
  EXPECT_EQ(echo.encode(), goldenCEchoRq(7));
  // 80 = 6-byte PDU header + 4-byte PDV length + context ID and control byte + 68 command bytes.
  // In the header, 0x4A=74 is 80-6 and 0x46=70 is 68+2. Control 0x03 marks a command that is the
  // last fragment.
  const Bytes echoPdu = buildCommandPdu(echo.encode(), 1);
  EXPECT_EQ(echoPdu.size(), 80u);
  EXPECT_EQ(Bytes(echoPdu.begin(), echoPdu.begin() + 12),
            (Bytes{0x04, 0x00, 0x00, 0x00, 0x00, 0x4A, 0x00, 0x00, 0x00, 0x46, 0x01, 0x03}));

  TCStoreRqMess store;
  completeCStoreRq(store, "1.2.840.10008.5.1.4.1.1.7", "1.2.3.4", 2);
  EXPECT_EQ(store.encode(), goldenCStoreRq(2));
}

TEST(NetCommandTemplates, ResponsesAnswerTheReceivedRequest) {
  TReceivedMess received;
  ASSERT_EQ(ParseCommand(goldenCEchoRq(0x1234), received).commandField, kCEchoRq);
  TCEchoRspMess echo;
  ASSERT_TRUE(completeCEchoRsp(echo, received).succeeded());
  EXPECT_EQ(echo.encode(), goldenCEchoRsp(0x1234));
  // 12 + 78, where the response's encoding is 12+66.
  EXPECT_EQ(buildCommandPdu(echo.encode(), 1).size(), 90u);

  ASSERT_EQ(ParseCommand(goldenCStoreRq(9), received).commandField, kCStoreRq);
  TCStoreRspMess store;
  ASSERT_TRUE(completeCStoreRsp(store, received, 0xFE00).succeeded());
  EXPECT_EQ(store.encode(), goldenCStoreRsp(9, 0xFE00));
  ASSERT_TRUE(completeCStoreRsp(store, received, 0).succeeded());
  EXPECT_EQ(store.encode(), goldenCStoreRsp(9, 0));

  // Once cleared, the received message has no request to answer, so both builders fail.
  received.Clear();
  EXPECT_FALSE(completeCEchoRsp(echo, received).succeeded());
  EXPECT_FALSE(completeCStoreRsp(store, received, 0).succeeded());
}

TEST(NetCommandParse, GivesCommandFieldAndDataSet) {
  // The 10 appended bytes are a data set element, (0008,0016) with "AB". They are excluded from
  // the nine command elements counted below and are reported as the data set's span.
  const Bytes message = goldenCStoreRq(3) + Bytes{0x08, 0x00, 0x16, 0x00, 0x02, 0, 0, 0, 'A', 'B'};
  TReceivedMess received;
  const ParsedCommand parsed = ParseCommand(message, received);
  EXPECT_EQ(parsed.commandField, kCStoreRq);
  EXPECT_EQ(parsed.dataSetStart, goldenCStoreRq(3).size());
  EXPECT_EQ(parsed.dataSetLength, 10u);
  EXPECT_EQ(received.Count(), 9);
  EXPECT_EQ(received.ElemList[1].VR, "UI");
  EXPECT_EQ(GetDataSetType(message), 0);
  EXPECT_EQ(GetDataSetType(goldenCEchoRq(1)), 0x0101);
}

TEST(NetCommandParse, RepeatedElementsAreKeptAndTheFirstAnswers) {
  // The declared group length of 40 does not match the 62 bytes that follow. GetLength reports the
  // bytes parsed, and the first copy of each repeated tag decides the command field and the data
  // set type.
  const Bytes command = elem(0x0000, le32(40)) + elem(0x0100, le16(0x0030)) +
                        elem(0x0110, le16(5)) + elem(0x0100, le16(0x0001)) +
                        elem(0x0800, le16(0x0101)) + elem(0x0800, le16(0x0000));
  TReceivedMess received;
  const ParsedCommand parsed = ParseCommand(command, received);
  EXPECT_EQ(parsed.commandField, kCEchoRq);
  EXPECT_EQ(received.Count(), 6);
  EXPECT_EQ(received.GetLength(), static_cast<int32_t>(command.size()));
  EXPECT_EQ(parsed.dataSetStart, command.size());
  EXPECT_EQ(GetDataSetType(command), 0x0101);
}

TEST(NetCommandParse, EveryCutInsideAnElementIsRefused) {
  const Bytes command = goldenCEchoRq(1);
  std::set<size_t> boundaries;
  for (size_t pos = 0; pos < command.size();) {
    boundaries.insert(pos);
    // Only the low byte of each length is read, which suffices because every value in this command
    // is under 256 bytes.
    pos += 8 + command[pos + 4];
  }
  // (0000,0100) ends at byte 48: a command cut at a later element boundary still has it.
  TReceivedMess received;
  for (size_t n = 0; n < command.size(); ++n) {
    SCOPED_TRACE(n);
    const ParsedCommand parsed =
        ParseCommand(std::span<const uint8_t>(command.data(), n), received);
    // A prefix parses only if it ends on an element boundary and still holds the command field.
    const bool whole = n >= 48 && boundaries.count(n) != 0;
    EXPECT_EQ(parsed.commandField, whole ? kCEchoRq : -1);
  }
}

TEST(NetCommandParse, MalformedTable) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // The cases are: a declared length of 200 with 3 bytes present; no command field; a US value of
  // one byte; a group 0008 element with no command group; and a length of 0xFFFFFFFF, whose end
  // offset would wrap a 32-bit sum.
  const std::vector<Case> cases = {
      {"empty", {}},
      {"length past the end", elem(0x0000, le32(56)) + le16(0) + le16(2) + le32(200) + text("1.2")},
      {"no command field", elem(0x0000, le32(10)) + elem(0x0110, le16(1))},
      {"command field of one byte", elem(0x0100, Bytes{0x30})},
      {"data set only", Bytes{0x08, 0x00, 0x16, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"length near 4 GiB", le16(0) + le16(0x0100) + le32(0xFFFFFFFF) + le16(0x30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TReceivedMess received;
    EXPECT_EQ(ParseCommand(c.bytes, received).commandField, -1);
    EXPECT_EQ(GetDataSetType(c.bytes), -1);
  }
}

TEST(NetCommandResponses, ReadByTagTable) {
  struct Case {
    const char* name;
    Bytes command;
    bool echo;
    int32_t expected;
  };
  // "WARNING " is 8 bytes, already even.
  const Bytes extra = elem(0x0902, text("WARNING "));
  // The expected value is 0 on success, a store status passed through as read (0xB000, 0xA700), or
  // one of the kRes codes when the command or class does not fit the request. A blank-padded
  // Verification UID is still accepted.
  const std::vector<Case> cases = {
      {"echo success", goldenCEchoRsp(1), true, 0},
      {"echo from a peer padding with a blank",
       elem(0x0000, le32(66)) + elem(0x0002, text("1.2.840.10008.1.1 ")) +
           elem(0x0100, le16(0x8030)) + elem(0x0120, le16(1)) + elem(0x0800, le16(0x0101)) +
           elem(0x0900, le16(0)),
       true, 0},
      {"echo with an extra element (92+ bytes)", goldenCEchoRsp(1) + extra, true, 0},
      {"echo of another class",
       elem(0x0002, kSecondaryCapture) + elem(0x0100, le16(0x8030)) + elem(0x0900, le16(0)), true,
       kResEchoNotVerification},
      {"echo without status", elem(0x0002, kVerification) + elem(0x0100, le16(0x8030)), true,
       kResUnexpectedPdu},
      {"store response to an echo", goldenCStoreRsp(1, 0), true, kResUnexpectedPdu},
      {"store success", goldenCStoreRsp(1, 0), false, 0},
      {"store warning", goldenCStoreRsp(1, 0xB000), false, 0xB000},
      {"store with an element between status and instance",
       elem(0x0000, le32(0)) + elem(0x0002, kSecondaryCapture) + elem(0x0100, le16(0x8001)) +
           elem(0x0120, le16(1)) + elem(0x0800, le16(0x0101)) + elem(0x0900, le16(0xA700)) + extra +
           elem(0x1000, kInstance),
       false, 0xA700},
      {"echo response to a store", goldenCEchoRsp(1), false, kResUnexpectedPdu},
      {"garbage", Bytes{1, 2, 3}, false, kResUnexpectedPdu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TReceivedMess received;
    EXPECT_EQ(c.echo ? ReadCEchoRsp(c.command, received) : ReadCStoreRsp(c.command, received),
              c.expected);
  }
}

TEST(NetCommandResponses, CommandIsJoinedFromCommandItems) {
  TDataTfPdu pdu;
  // Items are {context, control byte, data}. 0x01 is a command fragment that is not last, 0x03 the
  // last one and 0x02 a data fragment. Joining stops at the last command fragment, so the data
  // byte 9 is left out. A command with no last fragment, or data alone, fails.
  pdu.items = {{1, 0x01, {1, 2}}, {1, 0x03, {3}}, {1, 0x02, {9}}};
  const platform::Result<Bytes> joined = commandOf(pdu);
  ASSERT_TRUE(joined.succeeded());
  EXPECT_EQ(*joined, (Bytes{1, 2, 3}));
  pdu.items = {{1, 0x01, {1, 2}}};
  EXPECT_FALSE(commandOf(pdu).succeeded());
  pdu.items = {{1, 0x02, {1, 2}}};
  EXPECT_FALSE(commandOf(pdu).succeeded());
}

TEST(NetMessageIds, RunThroughEightBits) {
  MessageIdCounter ids;
  EXPECT_EQ(ids.NextMessageId(), 1);
  // After 1, the loop draws 2 through 255, so the next draw wraps to 0.
  for (int i = 2; i <= 255; ++i) ids.NextMessageId();
  EXPECT_EQ(ids.NextMessageId(), 0);
  EXPECT_EQ(ids.NextMessageId(), 1);
}

TEST(NetInstanceUids, AreRandomUuidsUnderTheUuidRoot) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string uid = NewInstanceUid();
    ASSERT_EQ(uid.rfind("2.25.", 0), 0u) << uid;
    const std::string digits = uid.substr(5);
    ASSERT_FALSE(digits.empty());
    EXPECT_TRUE(digits.size() == 1 || digits[0] != '0') << uid;
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << uid;
    // A 128-bit UUID has at most 39 decimal digits, and "2.25." adds 5, for 44.
    EXPECT_LE(uid.size(), 44u);
    seen.insert(uid);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(NetInstanceUids, DataSetUidIsTheTopLevelOne) {
  dicom::TDcmDataSet dataSet;
  // This element differs from the next only in its value and its fifth initializer (1 against 0).
  // Only the one with 0 is returned, and its trailing NUL is dropped.
  dataSet.ElemList.push_back({0x00080018u, "UI", 4, {'9', '.', '9', 0}, 1, 0});
  EXPECT_EQ(DataSetInstanceUid(dataSet), "");
  dataSet.ElemList.push_back({0x00080018u, "UI", 8, {'1', '.', '2', '.', '3', '.', '4', 0}, 0, 0});
  EXPECT_EQ(DataSetInstanceUid(dataSet), "1.2.3.4");
}

}  // namespace
}  // namespace velmora::network
