/*
 * Tests the RLE codec alone, building fragments by hand: a 64-byte header of segment count and
 * little-endian offsets, followed by PackBits segments. Each codec call takes columns, bits per
 * pixel across all samples, and rows. Row cases pin the exact encoded bytes and decode them back.
 * Further cases fix the plane order and edge behaviour, and a rejection suite feeds malformed
 * fragments. Two seeded random loops check round trips and that random segment data never writes
 * outside the frame.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "dicom_rle.h"

namespace velmora::dicom {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes repeat(uint8_t value, size_t count) { return Bytes(count, value); }

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Writes the segment count at byte 0 and each offset at 4 + 4k. Only the low two bytes are set,
// which covers every offset used here; the rest stays zero.
Bytes header(std::initializer_list<uint32_t> offsets) {
  Bytes h(kRleHeaderSize, 0);
  h[0] = static_cast<uint8_t>(offsets.size());
  size_t at = 4;
  for (uint32_t o : offsets) {
    h[at] = static_cast<uint8_t>(o);
    h[at + 1] = static_cast<uint8_t>(o >> 8);
    at += 4;
  }
  return h;
}

// Bytes 0, 1, 2, ... with no two neighbours equal, so the encoder has to emit literals.
Bytes counting(size_t count) {
  Bytes b(count);
  for (size_t i = 0; i < count; ++i) b[i] = static_cast<uint8_t>(i);
  return b;
}

// One 8-bit row: its PackBits segment, checked in both directions.
struct RowCase {
  const char* name;
  Bytes row;
  // The segment starts at offset 64, right after the header; the test appends the pad byte when
  // the total length is odd.
  Bytes segment;  // without the pad byte
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class RleRowTest : public testing::TestWithParam<RowCase> {};

TEST_P(RleRowTest, EncodesByteForByteAndDecodesBack) {
  const RowCase& c = GetParam();
  const int columns = static_cast<int>(c.row.size());
  Bytes expected = concat({header({64}), c.segment});
  // Fragments are padded to even length. For example, Literal128Exactly is 64 + 129 = 193 bytes,
  // so one zero byte is added.
  if (expected.size() % 2) expected.push_back(0);

  Bytes fragment;
  ASSERT_TRUE(EncodeRle(c.row, fragment, columns, 8, 1));
  EXPECT_EQ(fragment, expected);

  // Prefilled with 0xEE so a byte the decoder fails to write cannot pass as a correct zero.
  Bytes frame(c.row.size(), 0xEE);
  ASSERT_TRUE(DecodeRle(expected, frame, columns, 8, 1));
  EXPECT_EQ(frame, c.row);
}

INSTANTIATE_TEST_SUITE_P(
    Packets, RleRowTest,
    testing::Values(RowCase{"RunThenLiteral", {0, 0, 0, 1, 2, 3}, {0xFE, 0, 0x02, 1, 2, 3}},
                    RowCase{"Run200", repeat(7, 200), {0x81, 7, 0xB9, 7}},
                    RowCase{"Literal130", counting(130),
                            concat({{0x7F}, counting(128), {0x01, 128, 129}})},
                    RowCase{"LiteralThenPair", {9, 5, 5}, {0x00, 9, 0xFF, 5}},
                    RowCase{"SinglePixel", {0x42}, {0x00, 0x42}},
                    RowCase{"Run128Exactly", repeat(3, 128), {0x81, 3}},
                    RowCase{"Run129", repeat(3, 129), {0x81, 3, 0x00, 3}},
                    RowCase{"Literal128Exactly", counting(128), concat({{0x7F}, counting(128)})}),
    [](const testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

TEST(RleTest, SixteenBitFrameHasHighBytePlaneFirst) {
  const Bytes frame = {0x34, 0x12, 0x56, 0x12};  // 0x1234, 0x1256 little endian
  // The high-byte plane (0x12, 0x12) becomes a run of 2. The low bytes 0x34, 0x56 become a literal
  // of 2 plus a pad byte: 64 + 2 + 4 = 70.
  const Bytes expected = concat({header({64, 66}), {0xFF, 0x12}, {0x01, 0x34, 0x56, 0x00}});
  Bytes fragment;
  ASSERT_TRUE(EncodeRle(frame, fragment, 2, 16, 1));
  EXPECT_EQ(fragment, expected);
  EXPECT_EQ(fragment.size(), 70u);

  Bytes decoded(4, 0);
  ASSERT_TRUE(DecodeRle(fragment, decoded, 2, 16, 1));
  EXPECT_EQ(decoded, frame);
}

TEST(RleTest, RgbFrameHasPlanesRedGreenBlue) {
  const Bytes frame = {1, 2, 3, 1, 2, 3};  // two identical pixels
  // Three planes at 64, 66 and 68, each a run of 2 of its sample; the total of 70 bytes needs no
  // pad.
  const Bytes expected = concat({header({64, 66, 68}), {0xFF, 1}, {0xFF, 2}, {0xFF, 3}});
  Bytes fragment;
  ASSERT_TRUE(EncodeRle(frame, fragment, 2, 24, 1));
  EXPECT_EQ(fragment, expected);
  Bytes decoded(6, 0);
  ASSERT_TRUE(DecodeRle(fragment, decoded, 2, 24, 1));
  EXPECT_EQ(decoded, frame);
}

TEST(RleTest, RunsAndLiteralsStopAtEachRowEnd) {
  // Two rows of 3 equal bytes: two runs, not one run of 6.
  Bytes fragment;
  ASSERT_TRUE(EncodeRle(repeat(5, 6), fragment, 3, 8, 2));
  EXPECT_EQ(fragment, concat({header({64}), {0xFE, 5, 0xFE, 5}}));
}

// 0x80 (−128) is a no-op: it consumes only itself, and the next control byte 0x01 copies 7 and 8.
TEST(RleTest, NoOpControlByteIsSkipped) {
  const Bytes fragment = concat({header({64}), {0x80, 0x01, 7, 8}});
  Bytes frame(2, 0);
  ASSERT_TRUE(DecodeRle(fragment, frame, 2, 8, 1));
  EXPECT_EQ(frame, (Bytes{7, 8}));
}

TEST(RleTest, PacketLongerThanThePlaneIsCut) {
  // 0xF9 is a run of 8, but a 3-pixel plane takes only 3. The decoder stops there and still
  // succeeds, leaving the fourth, spare byte untouched.
  const Bytes fragment = concat({header({64}), {0xF9, 4, 0x00, 9}});  // run of 8 for 3 pixels
  Bytes frame(4, 0xEE);
  ASSERT_TRUE(DecodeRle(fragment, frame, 3, 8, 1));
  EXPECT_EQ(frame, (Bytes{4, 4, 4, 0xEE}));
}

struct BadFragment {
  const char* name;
  Bytes fragment;
  int columns;
  int bitsPerPixel;
  int rows;
  size_t destination;
};

void PrintTo(const BadFragment& c, std::ostream* os) { *os << c.name; }

class RleRejectTest : public testing::TestWithParam<BadFragment> {};

// Only the false result is checked here; a write past the frame's bytes would show up under a
// memory checker.
TEST_P(RleRejectTest, FailsWithoutWritingPastTheFrame) {
  const BadFragment& c = GetParam();
  Bytes frame(c.destination, 0xEE);
  EXPECT_FALSE(DecodeRle(c.fragment, frame, c.columns, c.bitsPerPixel, c.rows));
}

// 0xFD repeats the next byte 4 times, exactly one plane of the 2×2 frames used below.
const Bytes kGoodSegment = {0xFD, 1};  // run of 4

INSTANTIATE_TEST_SUITE_P(
    Fragments, RleRejectTest,
    testing::Values(
        BadFragment{"FourSegments",
                    concat({header({64, 66, 68, 70}), kGoodSegment, kGoodSegment, kGoodSegment,
                            kGoodSegment}),
                    2, 8, 2, 16},
        BadFragment{"CountDoesNotMatchBitsPerPixel",
                    concat({header({64, 66}), kGoodSegment, kGoodSegment}), 2, 8, 2, 8},
        BadFragment{"EmptyFragment", {}, 2, 8, 2, 4},
        BadFragment{"HeaderOnly", header({64}), 2, 8, 2, 4},
        BadFragment{"OffsetInsideHeader", concat({header({8}), kGoodSegment}), 2, 8, 2, 4},
        BadFragment{"OffsetPastEnd", concat({header({64, 4000}), kGoodSegment}), 2, 16, 2, 8},
        BadFragment{"OffsetsOutOfOrder", concat({header({66, 64}), kGoodSegment, kGoodSegment}), 2,
                    16, 2, 8},
        BadFragment{"SegmentEndsEarly", concat({header({64}), {0xFF, 1}}), 2, 8, 2, 4},
        BadFragment{"LiteralPastEnd", concat({header({64}), {0x03, 1, 2}}), 2, 8, 2, 4},
        BadFragment{"RunWithoutValue", concat({header({64}), {0xFD}}), 2, 8, 2, 4},
        BadFragment{"FirstSegmentRunsIntoSecond",
                    concat({header({64, 66}), {0xFF, 1}, kGoodSegment}), 2, 16, 2, 8},
        BadFragment{"DestinationTooSmall", concat({header({64}), kGoodSegment}), 2, 8, 2, 3},
        BadFragment{"ZeroColumns", concat({header({64}), kGoodSegment}), 0, 8, 2, 4},
        BadFragment{"NegativeRows", concat({header({64}), kGoodSegment}), 2, 8, -2, 4},
        BadFragment{"ThirtyTwoBits", concat({header({64}), kGoodSegment}), 1, 32, 1, 4}),
    [](const testing::TestParamInfo<BadFragment>& info) { return std::string(info.param.name); });

TEST(RleTest, EncoderRejectsUnsupportedFrames) {
  Bytes fragment = {1, 2, 3};
  // Prefilled output; after the failed calls it must be empty, so stale bytes cannot pass as a
  // fragment.
  EXPECT_FALSE(EncodeRle(Bytes(8, 0), fragment, 2, 32, 1));
  EXPECT_FALSE(EncodeRle(Bytes(8, 0), fragment, 0, 8, 1));
  // Two 16-bit columns need 4 bytes; 3 are given.
  EXPECT_FALSE(EncodeRle(Bytes(3, 0), fragment, 2, 16, 1));  // too few samples
  EXPECT_TRUE(fragment.empty());
}

// Seeded frames mixing runs, pairs and noise; every kind, odd widths included.
TEST(RleTest, RandomFramesRoundTrip) {
  // The fixed seed makes every generated frame reproducible from the trace printed on failure.
  std::mt19937 random(20261213);
  for (int bitsPerPixel : {8, 16, 24}) {
    for (int trial = 0; trial < 30; ++trial) {
      const int columns = 1 + static_cast<int>(random() % 300);
      const int rows = 1 + static_cast<int>(random() % 20);
      Bytes frame(static_cast<size_t>(columns) * rows * (bitsPerPixel / 8));
      for (size_t i = 0; i < frame.size();) {
        // Spans of 1..200 bytes alternate between a single repeated value and noise drawn from
        // 0..3, which produces short runs and pairs.
        const size_t span = 1 + random() % 200;
        const bool run = random() % 2;
        const auto value = static_cast<uint8_t>(random());
        for (size_t k = 0; k < span && i < frame.size(); ++k, ++i)
          frame[i] = run ? value : static_cast<uint8_t>(random() % 4);
      }
      SCOPED_TRACE(testing::Message() << bitsPerPixel << " bits, " << columns << "x" << rows);
      Bytes fragment;
      ASSERT_TRUE(EncodeRle(frame, fragment, columns, bitsPerPixel, rows));
      // Every encoded fragment must have even length, whatever the frame's size.
      EXPECT_EQ(fragment.size() % 2, 0u);
      Bytes decoded(frame.size(), 0);
      ASSERT_TRUE(DecodeRle(fragment, decoded, columns, bitsPerPixel, rows));
      ASSERT_EQ(decoded, frame);
    }
  }
}

// Random bytes after a valid header: no crash, no write outside the frame (ASan checks).
TEST(RleTest, RandomSegmentsNeverOverrun) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 500; ++trial) {
    // The header plus 1..300 random bytes keeps every offset below 65536, so two offset bytes
    // suffice.
    const size_t size = kRleHeaderSize + 1 + random() % 300;
    Bytes fragment(size);
    for (auto& b : fragment) b = static_cast<uint8_t>(random());
    const uint32_t planes = 1 + random() % 3;
    // Bytes 1..3 are cleared so the segment count is exactly planes, and the offsets below are
    // written the same way.
    fragment[0] = static_cast<uint8_t>(planes);
    fragment[1] = fragment[2] = fragment[3] = 0;
    for (uint32_t k = 0; k < planes; ++k) {
      // Evenly spaced segments: size 164 with 2 planes gives offsets 64 and 64 + 100/2 = 114.
      const uint32_t offset =
          static_cast<uint32_t>(kRleHeaderSize + k * (size - kRleHeaderSize) / planes);
      fragment[4 + 4 * k] = static_cast<uint8_t>(offset);
      fragment[5 + 4 * k] = static_cast<uint8_t>(offset >> 8);
      fragment[6 + 4 * k] = fragment[7 + 4 * k] = 0;
    }
    const int columns = 1 + static_cast<int>(random() % 40);
    const int rows = 1 + static_cast<int>(random() % 10);
    // Sized exactly columns × rows × planes, so any write past that is an overrun. The result is
    // ignored, because random data may decode or be rejected.
    Bytes frame(static_cast<size_t>(columns) * rows * planes);
    (void)DecodeRle(fragment, frame, columns, static_cast<int>(planes * 8), rows);
  }
}

}  // namespace
}  // namespace velmora::dicom
