/*
 * Checks that PduReader splits a byte stream into whole PDUs however the stream is cut into reads.
 * It is driven two ways. feed() buffers bytes and next() copies out each complete PDU. take()
 * consumes the caller's span and hands out a view into that span when the PDU lies whole in it,
 * buffering only cut ones. A length above the cap in PduReaderOptions makes the reader answer
 * Malformed until reset().
 */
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

// Read sizes of 1 to `largest` bytes that add up to `total`.
std::vector<size_t> randomReads(size_t total, size_t largest, std::mt19937& rng) {
  // Each size is 1 to largest and the last is cut to what is left, so the sizes add up to total
  // exactly; 1 + rng() % largest never yields 0.
  std::vector<size_t> reads;
  for (size_t left = total; left > 0;) {
    const size_t n = std::min<size_t>(left, 1 + rng() % largest);
    reads.push_back(n);
    left -= n;
  }
  return reads;
}

// Feeds `stream` in the given read sizes and collects every PDU handed out.
std::vector<Bytes> readAll(PduReader& reader, const Bytes& stream, std::vector<size_t> reads) {
  std::vector<Bytes> pdus;
  size_t pos = 0;
  for (size_t n : reads) {
    reader.feed(std::span<const uint8_t>(stream.data() + pos, n));
    pos += n;
    // Drains every PDU the read completed, since one read may finish several.
    Bytes pdu;
    while (reader.next(pdu) == PduReader::Status::Pdu) pdus.push_back(pdu);
  }
  return pdus;
}

// The same through take(): whole PDUs are views of the read itself, only cut ones are kept.
std::vector<Bytes> takeAll(PduReader& reader, const Bytes& stream, std::vector<size_t> reads,
                           size_t* viewed = nullptr) {
  std::vector<Bytes> pdus;
  size_t pos = 0;
  for (size_t n : reads) {
    std::span<const uint8_t> input(stream.data() + pos, n);
    pos += n;
    std::span<const uint8_t> pdu;
    // take() shrinks input by what it consumes. A PDU whose data lies inside stream was handed out
    // as a view, not from the reader's buffer.
    while (reader.take(input, pdu) == PduReader::Status::Pdu) {
      pdus.emplace_back(pdu.begin(), pdu.end());
      if (viewed && pdu.data() >= stream.data() && pdu.data() < stream.data() + stream.size())
        ++*viewed;
    }
    // On NeedMore the whole read must be consumed, with the cut tail kept in the reader.
    EXPECT_TRUE(input.empty());
  }
  return pdus;
}

TEST(NetPduReader, EveryPrefixOfAPduNeedsMore) {
  for (const Bytes& golden : goldenStream()) {
    PduReader reader;
    Bytes pdu;
    // Byte by byte, every proper prefix gives NeedMore; after the last byte the PDU comes out and
    // nothing stays pending.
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
  // A fixed seed makes each of the 200 rounds of random cuts reproducible.
  std::mt19937 rng(20261213);
  for (int round = 0; round < 200; ++round) {
    const std::vector<size_t> reads = randomReads(stream.size(), 40, rng);
    PduReader reader;
    ASSERT_EQ(readAll(reader, stream, reads), goldenStream()) << "round " << round;
  }
}

TEST(NetPduReader, TakenPdusAreTheSameHoweverTheStreamIsCut) {
  Bytes stream;
  for (const Bytes& pdu : goldenStream()) stream = stream + pdu;
  std::mt19937 rng(20261214);
  for (int round = 0; round < 200; ++round) {
    const std::vector<size_t> reads = randomReads(stream.size(), 120, rng);
    PduReader reader;
    ASSERT_EQ(takeAll(reader, stream, reads), goldenStream()) << "round " << round;
    EXPECT_EQ(reader.pending(), 0u);
  }
  // Read whole, every PDU is handed out where it lies, without a copy.
  PduReader reader;
  // With one read holding the whole stream, all five PDUs must be views into it.
  size_t viewed = 0;
  EXPECT_EQ(takeAll(reader, stream, {stream.size()}, &viewed), goldenStream());
  EXPECT_EQ(viewed, goldenStream().size());
}

TEST(NetPduReader, TakeAfterFeedHandsOutTheFedPdusFirst) {
  PduReader reader;
  const Bytes both = test::goldenReleaseRq() + test::goldenAbort();
  // Feeds the release request and all but the last 3 bytes of the abort. take() then hands out the
  // buffered release before it completes the abort with the 3 input bytes.
  reader.feed(std::span<const uint8_t>(both).first(both.size() - 3));
  const Bytes rest = test::goldenAbort();
  std::span<const uint8_t> input = std::span<const uint8_t>(rest).last(3);
  std::span<const uint8_t> pdu;
  ASSERT_EQ(reader.take(input, pdu), PduReader::Status::Pdu);
  EXPECT_EQ(Bytes(pdu.begin(), pdu.end()), test::goldenReleaseRq());
  ASSERT_EQ(reader.take(input, pdu), PduReader::Status::Pdu);
  EXPECT_EQ(Bytes(pdu.begin(), pdu.end()), test::goldenAbort());
  EXPECT_EQ(reader.take(input, pdu), PduReader::Status::NeedMore);
}

TEST(NetPduReader, TakenLengthAboveTheCapIsMalformedWhereverItIsCut) {
  const Bytes header = Bytes{0x04, 0x00} + test::be32(1001);
  // The 6-byte header with length 1001, above a cap of 1000, is cut at every point from 0 to 6.
  // Whether the length arrives in one take or two, the answer is Malformed, and it stays Malformed
  // for a following valid abort.
  for (size_t cut = 0; cut <= header.size(); ++cut) {
    PduReader reader(PduReaderOptions{1000});
    std::span<const uint8_t> first = std::span<const uint8_t>(header).first(cut);
    std::span<const uint8_t> second = std::span<const uint8_t>(header).subspan(cut);
    std::span<const uint8_t> pdu;
    PduReader::Status status = reader.take(first, pdu);
    if (status == PduReader::Status::NeedMore) status = reader.take(second, pdu);
    EXPECT_EQ(status, PduReader::Status::Malformed) << cut;
    const Bytes abort = test::goldenAbort();
    std::span<const uint8_t> more(abort);
    EXPECT_EQ(reader.take(more, pdu), PduReader::Status::Malformed) << cut;
  }
}

// Malformed persists across feeds; only reset() clears it, after which the next abort is read.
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

// A cap of 4 still lets the golden release request through: only lengths above the cap are
// refused.
TEST(NetPduReader, LengthAtTheCapIsTaken) {
  PduReader reader(PduReaderOptions{4});
  reader.feed(test::goldenReleaseRq());
  Bytes pdu;
  EXPECT_EQ(reader.next(pdu), PduReader::Status::Pdu);
}

}  // namespace
}  // namespace velmora::network
