#include "assoc/message_assembler.h"

#include <gtest/gtest.h>

#include "assoc/scp_association.h"
#include "bytes.h"
#include "dimse/command_set.h"
#include "dimse/dimse_message.h"
#include "ul/pdu.h"

namespace velmora::network {
namespace {

using test::be32;
using test::Bytes;
using test::le16;
using test::le32;
using test::text;
using Status = MessageAssembler::Status;

// P-DATA-TF with one item on context 1.
Bytes pdv(uint8_t header, const Bytes& fragment) {
  return Bytes{0x04, 0x00} + be32(uint32_t(fragment.size() + 6)) +
         be32(uint32_t(fragment.size() + 2)) + Bytes{0x01, header} + fragment;
}

Bytes elem(uint16_t group, uint16_t element, const Bytes& value) {
  return le16(group) + le16(element) + le32(uint32_t(value.size())) + value;
}

Bytes echoCommand() {
  TCEchoRqMess rq;
  completeCEchoRq(rq, 1);
  return rq.encode();
}

Bytes storeCommand() {
  TCStoreRqMess rq;
  completeCStoreRq(rq, "1.2.840.10008.5.1.4.1.1.7", "1.2.3.4", 1);
  return rq.encode();
}

TEST(MessageAssembler, JoinsACommandAndItsDataSet) {
  MessageAssembler echo;
  EXPECT_EQ(echo.feed(pdv(kMchCommandLast, echoCommand())), Status::Complete);

  MessageAssembler store;
  ASSERT_EQ(store.feed(pdv(kMchCommandLast, storeCommand())), Status::NeedMore);
  ASSERT_EQ(store.feed(pdv(kMchDataMore, Bytes(100, 1))), Status::NeedMore);
  ASSERT_EQ(store.feed(pdv(kMchDataLast, Bytes(50, 2))), Status::Complete);
  EXPECT_EQ(store.command(), storeCommand());
  EXPECT_EQ(store.dataSet().size(), 150u);
}

// A command set that does not parse whole is refused with its last fragment: nothing is taken
// as "a data set follows".
TEST(MessageAssembler, CommandSetsThatDoNotParseAreRefusedAtOnce) {
  const Bytes echo = echoCommand();
  const struct {
    const char* name;
    Bytes command;
  } cases[] = {
      {"(0000,0002) running past the end",
       elem(0, 0, le32(56)) + le16(0) + le16(2) + le32(0xFFFF) + text("1.2.840.10008.1.1")},
      {"cut inside an element header", Bytes(echo.begin(), echo.end() - 5)},
      {"no command field", elem(0, 0, le32(10)) + elem(0, 0x0800, le16(0x0101))},
      {"an element of another group", echo + elem(0x0008, 0x0016, text("1.2"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageAssembler assembler;
    EXPECT_EQ(assembler.feed(pdv(kMchCommandLast, c.command)), Status::Error);
    EXPECT_EQ(assembler.feed(pdv(kMchDataLast, Bytes(10, 0))), Status::Error);  // stays refused
  }
  // In two fragments it is judged once whole.
  MessageAssembler split;
  EXPECT_EQ(split.feed(pdv(0x01, Bytes(echo.begin(), echo.begin() + 20))), Status::NeedMore);
  EXPECT_EQ(split.feed(pdv(kMchCommandLast, Bytes(echo.begin() + 20, echo.end()))),
            Status::Complete);
}

// Growth stops at the cap: no doubling past it, and a large buffer goes to the cap at once.
TEST(MessageAssembler, BufferGrowthStopsAtTheCap) {
  constexpr uint64_t MiB = uint64_t{1} << 20;
  constexpr uint64_t cap = kDefaultMaxMessageBytes;
  ASSERT_EQ(cap, uint64_t{2048} * MiB);
  const struct {
    uint64_t capacity, needed, grown;
  } cases[] = {
      {0, 16000, 16000},                      // the first fragment: what it needs
      {16000, 16001, 32000},                  // doubled while small
      {MiB / 2, MiB / 2 + 1, MiB},            //
      {MiB, MiB + 1, cap},                    // large: the cap at once, no more copies
      {0, 40 * MiB, cap},                     //
      {1536 * MiB, 1536 * MiB + 1, cap},      // never 3 GiB
      {2047 * MiB, 2047 * MiB + 16000, cap},  // never 4 GiB just below the cap
      {cap - 1, cap, cap},                    //
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.capacity << " for " << c.needed);
    EXPECT_EQ(MessageAssembler::grownCapacity(c.capacity, c.needed, cap), c.grown);
  }
  // A small cap bounds small buffers too.
  EXPECT_EQ(MessageAssembler::grownCapacity(60000, 60001, 100000), 100000u);
}

TEST(MessageAssembler, OverTheLimitAndResetGiveTheMemoryBack) {
  MessageAssembler assembler;
  assembler.setLimit(100000);
  ASSERT_EQ(assembler.feed(pdv(kMchCommandLast, storeCommand())), Status::NeedMore);
  Status status = Status::NeedMore;
  for (int i = 0; i < 10 && status == Status::NeedMore; ++i)
    status = assembler.feed(pdv(kMchDataMore, Bytes(16000, 0)));
  EXPECT_EQ(status, Status::TooLarge);
  EXPECT_LE(assembler.dataSet().capacity(), 100000u);
  EXPECT_GT(assembler.heldBytes(), 0u);
  assembler.reset();
  EXPECT_EQ(assembler.heldBytes(), 0u);
}

}  // namespace
}  // namespace velmora::network
