#include "ul/pdu_reader.h"

#include <gtest/gtest.h>

#include <random>

#include "bytes.h"
#include "pdu_fixtures.h"

namespace velmora::network {
namespace {

using test::Bytes;

std::vector<Bytes> goldenStream() {
  return {test::goldenAssoRq(), test::goldenAssoAc(), test::goldenDataTf(), test::goldenReleaseRq(),
          test::goldenAbort()};
}

// Feeds `stream` in the given read sizes and collects every PDU handed out.
std::vector<Bytes> readAll(PduReader& reader, const Bytes& stream, std::vector<size_t> reads) {
  std::vector<Bytes> pdus;
  size_t pos = 0;
  for (size_t n : reads) {
    reader.feed(std::span<const uint8_t>(stream.data() + pos, n));
    pos += n;
    Bytes pdu;
    while (reader.next(pdu) == PduReader::Status::Pdu) pdus.push_back(pdu);
  }
  return pdus;
}

TEST(NetPduReader, EveryPrefixOfAPduNeedsMore) {
  for (const Bytes& golden : goldenStream()) {
    PduReader reader;
    Bytes pdu;
    for (size_t i = 0; i + 1 < golden.size(); ++i) {
      reader.feed(std::span<const uint8_t>(&golden[i], 1));
      ASSERT_EQ(reader.next(pdu), PduReader::Status::NeedMore) << i;
    }
    reader.feed(std::span<const uint8_t>(&golden.back(), 1));
    ASSERT_EQ(reader.next(pdu), PduReader::Status::Pdu);
    EXPECT_EQ(pdu, golden);
    EXPECT_EQ(reader.next(pdu), PduReader::Status::NeedMore);
    EXPECT_EQ(reader.pending(), 0u);
  }
}

TEST(NetPduReader, SplitsSeveralPdusOfOneRead) {
  Bytes stream;
  for (const Bytes& pdu : goldenStream()) stream = stream + pdu;
  PduReader reader;
  EXPECT_EQ(readAll(reader, stream, {stream.size()}), goldenStream());
}

TEST(NetPduReader, AnyCutOfTheStreamGivesTheSamePdus) {
  Bytes stream;
  for (const Bytes& pdu : goldenStream()) stream = stream + pdu;
  std::mt19937 rng(20261213);
  for (int round = 0; round < 200; ++round) {
    std::vector<size_t> reads;
    size_t left = stream.size();
    while (left > 0) {
      const size_t n = std::min<size_t>(left, 1 + rng() % 40);
      reads.push_back(n);
      left -= n;
    }
    PduReader reader;
    ASSERT_EQ(readAll(reader, stream, reads), goldenStream()) << "round " << round;
  }
}

TEST(NetPduReader, LengthAboveTheCapIsMalformedUntilReset) {
  PduReader reader(PduReaderOptions{1000});
  const Bytes header = Bytes{0x04, 0x00} + test::be32(1001);
  reader.feed(header);
  Bytes pdu;
  EXPECT_EQ(reader.next(pdu), PduReader::Status::Malformed);
  reader.feed(test::goldenAbort());
  EXPECT_EQ(reader.next(pdu), PduReader::Status::Malformed);
  reader.reset();
  reader.feed(test::goldenAbort());
  EXPECT_EQ(reader.next(pdu), PduReader::Status::Pdu);
  EXPECT_EQ(pdu, test::goldenAbort());
}

TEST(NetPduReader, LengthAtTheCapIsTaken) {
  PduReader reader(PduReaderOptions{4});
  reader.feed(test::goldenReleaseRq());
  Bytes pdu;
  EXPECT_EQ(reader.next(pdu), PduReader::Status::Pdu);
}

}  // namespace
}  // namespace velmora::network
