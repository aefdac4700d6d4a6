// The one reader of LUT descriptors and their data (Modality LUT, VOI LUT, palette tables), and
// the first-copy look-up of top-level elements it is found with.
#include "dicom/core/lookup_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dicom/core/dcm_tags.h"
#include "dicom/core/element_lookup.h"
#include "dicom/core/gray_output.h"
#include "dicom/tests/support/elem_records.h"

namespace velmora::dicom {
namespace {

using Words = std::vector<std::uint16_t>;
using Bytes = std::vector<std::uint8_t>;
using testing::record;

// Writes each 16-bit word as two bytes, low byte first unless bigEndian is set. For example
// {0x0203} gives {3, 2} little endian and {2, 3} big endian. Descriptor and data bytes are both
// built here, so the flag used must be the one handed to the reader.
Bytes bytesOf(const Words& words, bool bigEndian = false) {
  Bytes out;
  for (const std::uint16_t w : words) {
    const std::uint8_t low = static_cast<std::uint8_t>(w);
    const std::uint8_t high = static_cast<std::uint8_t>(w >> 8);
    out.insert(out.end(), bigEndian ? std::initializer_list<std::uint8_t>{high, low}
                                    : std::initializer_list<std::uint8_t>{low, high});
  }
  return out;
}

// What a successful read must give. Only the first `leading` entries are compared, so a
// 65536-entry table needs no full listing.
struct Expected {
  std::int32_t firstMapped = 0;
  int bits = 0;
  std::size_t count = 0;
  Words leading;  // the first entries
};

// One row of the table-driven test: the descriptor words and VR, the data bytes and VR, one byte
// order for both, and the sign of the pixel input. `problem` is only compared when `expected` is
// empty.
struct Case {
  const char* name;
  const char* descriptorVR;
  Words descriptor;
  const char* dataVR;
  Bytes data;
  bool bigEndian = false;
  bool signedInput = false;
  std::optional<Expected> expected;  // nullopt: refused, with `problem`
  const char* problem = "";
};

// Worked example: descriptor {2, 0xFF9C, 16} read with unsigned input gives a first mapped value
// of 65436; read with signed input, or from an SS descriptor, it gives 0xFF9C - 65536 = -100. The
// 8-bit rows give the entries either one a byte or one a 16-bit word, with the value in the low or
// the high byte. Refusal reasons are compared word for word, so a changed message in the reader
// must be changed here too.
std::vector<Case> cases() {
  // 65536 words of 7, the size a descriptor count of 0 stands for. It is built once for the one
  // case that needs it.
  const Bytes fullTable = bytesOf(Words(65536, 7));
  // clang-format off
  return {
      {"US first mapped", "US", {3, 100, 16}, "OW", bytesOf({1, 2, 3}), false, false,
       Expected{100, 16, 3, {1, 2, 3}}},
      {"US first mapped above 32767, unsigned input", "US", {2, 0xFF9C, 16}, "OW",
       bytesOf({1, 2}), false, false, Expected{65436, 16, 2, {1, 2}}},
      {"US first mapped above 32767, signed input", "US", {2, 0xFF9C, 16}, "OW", bytesOf({1, 2}),
       false, true, Expected{-100, 16, 2, {1, 2}}},
      {"SS first mapped, unsigned input", "SS", {2, 0xFF9C, 16}, "OW", bytesOf({1, 2}), false,
       false, Expected{-100, 16, 2, {1, 2}}},
      {"SS first mapped, big endian", "SS", {2, 0xFF9C, 16}, "US", bytesOf({1, 0x0203}, true),
       true, false, Expected{-100, 16, 2, {1, 0x0203}}},
      {"0 entries mean 65536", "US", {0, 0, 16}, "OW", fullTable, false, false,
       Expected{0, 16, 65536, {7, 7}}},
      {"0 entries with fewer words", "US", {0, 0, 16}, "OW", bytesOf(Words(65535, 7)), false,
       false, std::nullopt, "its LUT Data is shorter than its LUT Descriptor says"},
      {"odd data length: the last byte is left", "US", {3, 0, 16}, "OW",
       Bytes{1, 0, 2, 0, 3, 0, 9}, false, false, Expected{0, 16, 3, {1, 2, 3}}},
      {"words past the count are left", "US", {2, 0, 16}, "OW", bytesOf({4, 5, 6}), false,
       false, Expected{0, 16, 2, {4, 5}}},
      {"short 16-bit data", "US", {3, 0, 16}, "OW", Bytes{1, 0, 2, 0, 3}, false, false,
       std::nullopt, "its LUT Data is shorter than its LUT Descriptor says"},
      {"no data", "US", {3, 0, 16}, "OW", {}, false, false, std::nullopt,
       "its LUT Data is shorter than its LUT Descriptor says"},
      {"8 bits one a byte", "US", {4, 0, 8}, "OW", Bytes{10, 20, 30, 40}, false, false,
       Expected{0, 8, 4, {10, 20, 30, 40}}},
      {"8 bits one a byte, odd count padded", "US", {3, 0, 8}, "OW", Bytes{10, 20, 30, 0}, false,
       false, Expected{0, 8, 3, {10, 20, 30}}},
      {"8 bits one a byte, big-endian OW", "US", {4, 0, 8}, "OW", Bytes{20, 10, 40, 30}, true,
       false, Expected{0, 8, 4, {10, 20, 30, 40}}},
      {"8 bits one a byte, big-endian US", "US", {4, 0, 8}, "US", Bytes{20, 10, 40, 30}, true,
       false, Expected{0, 8, 4, {10, 20, 30, 40}}},
      {"8 bits in 16-bit words", "US", {2, 0, 8}, "OW", bytesOf({10, 255}), false, false,
       Expected{0, 8, 2, {10, 255}}},
      {"8 bits in the high byte of 16-bit words", "US", {2, 0, 8}, "OW",
       bytesOf({0x0A00, 0xFF00}), false, false, Expected{0, 8, 2, {10, 255}}},
      {"short 8-bit data", "US", {4, 0, 8}, "OW", Bytes{10, 20, 30}, false, false, std::nullopt,
       "its LUT Data is shorter than its LUT Descriptor says"},
      {"16 bits as US data", "US", {2, 0, 16}, "US", bytesOf({0x1234, 0xFFFF}), false, false,
       Expected{0, 16, 2, {0x1234, 0xFFFF}}},
      {"16 bits as big-endian OW data", "US", {2, 0, 16}, "OW", bytesOf({0x1234, 0xFFFF}, true),
       true, false, Expected{0, 16, 2, {0x1234, 0xFFFF}}},
      {"12 bits in words", "US", {2, 5, 12}, "OW", bytesOf({0x0FFF, 0x0800}), false, false,
       Expected{5, 12, 2, {0x0FFF, 0x0800}}},
      {"no bits per entry", "US", {2, 0, 0}, "OW", bytesOf({1, 2}), false, false, std::nullopt,
       "its LUT Descriptor gives entries of no bits or more than 16"},
      {"17 bits per entry", "US", {2, 0, 17}, "OW", bytesOf({1, 2}), false, false, std::nullopt,
       "its LUT Descriptor gives entries of no bits or more than 16"},
      {"two descriptor values", "US", {2, 0}, "OW", bytesOf({1, 2}), false, false, std::nullopt,
       "its LUT Descriptor does not hold three values"},
  };
  // clang-format on
}

// Each row builds a descriptor record and a data record and reads them with the row's byte order
// and sign. The read must succeed exactly when the row gives an expectation, and a refusal must
// give the row's reason. After the loop, a missing data record is refused with a reason of its
// own.
TEST(LutReader, DescriptorsAndData) {
  for (const Case& c : cases()) {
    // All rows share one test, so the trace names the row in any failure message.
    SCOPED_TRACE(c.name);
    const TDcmElem descriptor =
        record(0x00283002, c.descriptorVR, bytesOf(c.descriptor, c.bigEndian));
    const TDcmElem data = record(0x00283006, c.dataVR, c.data);
    std::string problem;
    const auto table = readLookupTable(&descriptor, &data, c.bigEndian, c.signedInput, &problem);
    // This is an ASSERT because the checks below dereference both table and c.expected. Streaming
    // `problem` shows why the reader refused when a success was expected.
    ASSERT_EQ(table.has_value(), c.expected.has_value()) << problem;
    if (!table) {
      EXPECT_EQ(problem, c.problem);
      continue;
    }
    EXPECT_EQ(table->firstMapped, c.expected->firstMapped);
    EXPECT_EQ(table->bits, c.expected->bits);
    // The size is asserted before the prefix compare, because taking leading.size() entries from a
    // shorter table would read past its end.
    ASSERT_EQ(table->entries.size(), c.expected->count);
    EXPECT_EQ(
        Words(table->entries.begin(),
              table->entries.begin() + static_cast<std::ptrdiff_t>(c.expected->leading.size())),
        c.expected->leading);
  }
  const TDcmElem descriptor = record(0x00283002, "US", bytesOf({2, 0, 16}));
  std::string problem;
  // A null data pointer stands for an absent element; the reader must refuse it rather than read
  // through it.
  EXPECT_FALSE(readLookupTable(&descriptor, nullptr, false, false, &problem));
  EXPECT_EQ(problem, "it has no LUT Descriptor or no LUT Data");
}

// A Modality LUT Sequence item around a descriptor and data.
TDcmDataSet modalityLut(const Words& descriptor, const Words& data, const char* type = "") {
  // Builds the flat list the reader produces for one sequence. The sequence record is at level 0,
  // the item at 1, its content at 2, then the item delimiter at 2 and the sequence delimiter at 1.
  // The trailing number given to record is that level.
  TDcmDataSet ds;
  ds.ElemList.push_back(record(0x00283000, "SQ", {}));
  ds.ElemList.push_back(record(kItemTag, "", {}, 1));
  ds.ElemList.push_back(record(0x00283002, "US", bytesOf(descriptor), 2));
  // The type is copied as exactly two bytes, so a non-empty `type` needs at least two characters;
  // the default skips the element.
  if (*type) ds.ElemList.push_back(record(0x00283004, "LO", Bytes(type, type + 2), 2));
  ds.ElemList.push_back(record(0x00283006, "OW", bytesOf(data), 2));
  ds.ElemList.push_back(record(kItemDelimitationTag, "", {}, 2));
  ds.ElemList.push_back(record(kSequenceDelimitationTag, "", {}, 1));
  return ds;
}

// The Modality LUT reads its first mapped value by the pixels' sign, wants 8 to 16 bits and keeps
// every entry within its bits.
TEST(LutReader, ModalityLutRules) {
  std::string problem;
  // Worked example: descriptor {2, 0xFF9C, 12} with a representation of 1 reads the first mapped
  // value as -100. The data word 0xF123 is cut to its 12 bits, giving 0x123, and the "HU" type
  // sets hounsfield.
  auto lut = ReadModalityLut(modalityLut({2, 0xFF9C, 12}, {0xF123, 5}, "HU"), false, 1, &problem);
  ASSERT_TRUE(lut) << problem;
  EXPECT_EQ(lut->firstMapped, -100);
  EXPECT_EQ(lut->entries, (Words{0x123, 5}));
  EXPECT_TRUE(lut->hounsfield);
  // An input below the first mapped value takes the first entry. -99 is -100 + 1, so it takes the
  // second entry, 5.
  EXPECT_EQ(lut->map(-1000), 0x123);
  EXPECT_EQ(lut->map(-99), 5);
  // With a representation of 0, the same descriptor word reads unsigned as 65436. Without a type
  // element, hounsfield stays false.
  lut = ReadModalityLut(modalityLut({2, 0xFF9C, 12}, {1, 2}), false, 0, &problem);
  ASSERT_TRUE(lut);
  EXPECT_EQ(lut->firstMapped, 65436);
  EXPECT_FALSE(lut->hounsfield);
  // Unsigned pixels read it unsigned even from an SS descriptor, as dcmj2pnm does.
  TDcmDataSet ssDescriptor = modalityLut({2, 0xFF9C, 12}, {1, 2});
  // Index 2 is the descriptor in modalityLut's order (sequence, item, descriptor). Changing only
  // its VR shows that the representation argument, not the VR, decides the sign.
  ssDescriptor.ElemList[2].VR = "SS";
  lut = ReadModalityLut(ssDescriptor, false, 0, &problem);
  ASSERT_TRUE(lut) << problem;
  EXPECT_EQ(lut->firstMapped, 65436);
  lut = ReadModalityLut(ssDescriptor, false, 1, &problem);
  ASSERT_TRUE(lut) << problem;
  EXPECT_EQ(lut->firstMapped, -100);
  // 8-bit entries packed one a byte.
  lut = ReadModalityLut(modalityLut({4, 0, 8}, {0x140A, 0x281E}), false, 0, &problem);
  ASSERT_TRUE(lut) << problem;
  EXPECT_EQ(lut->entries, (Words{10, 20, 30, 40}));
  // 8-bit entries one a word keep the low byte, whatever the high byte holds (as dcmj2pnm does).
  lut =
      ReadModalityLut(modalityLut({4, 0, 8}, {0x0010, 0x2020, 0x4030, 0xF040}), false, 0, &problem);
  ASSERT_TRUE(lut) << problem;
  EXPECT_EQ(lut->entries, (Words{0x10, 0x20, 0x30, 0x40}));
  // 7 bits is refused here with a reason that readLookupTable does not give, because the Modality
  // LUT requires 8 to 16 bits.
  EXPECT_FALSE(ReadModalityLut(modalityLut({2, 0, 7}, {1, 2}), false, 0, &problem));
  EXPECT_EQ(problem, "its LUT Descriptor gives entries of neither 8 to 16 bits");
  // The descriptor announces 3 entries, but only 2 words of data follow.
  EXPECT_FALSE(ReadModalityLut(modalityLut({3, 0, 16}, {1, 2}), false, 0, &problem));
  EXPECT_EQ(problem, "its LUT Data is shorter than its LUT Descriptor says");
  // The string still holds the previous refusal. It is cleared so the next check can see that an
  // empty data set sets no reason.
  problem.clear();
  EXPECT_FALSE(ReadModalityLut(TDcmDataSet{}, false, 0, &problem));
  EXPECT_TRUE(problem.empty()) << "no sequence is no problem";
}

// A top-level tag given twice is found by its first copy; copies inside items are not top-level.
TEST(ElementLookup, FirstTopLevelCopy) {
  // The first top-level copy is index 5, with value 2. Index 2 is the same tag inside an item at
  // level 2, and index 6 is a later duplicate, so both are passed over. firstItemOf and findInItem
  // search only within the item, so they find the nested copy at index 2.
  TDcmDataSet ds;
  ds.ElemList.push_back(record(0x00081140, "SQ", {}));
  ds.ElemList.push_back(record(kItemTag, "", {}, 1));
  ds.ElemList.push_back(record(0x00280010, "US", bytesOf({9}), 2));
  ds.ElemList.push_back(record(kItemDelimitationTag, "", {}, 2));
  ds.ElemList.push_back(record(kSequenceDelimitationTag, "", {}, 1));
  ds.ElemList.push_back(record(0x00280010, "US", bytesOf({2})));
  ds.ElemList.push_back(record(0x00280010, "US", bytesOf({3})));
  EXPECT_EQ(FirstTopLevelIndex(ds.ElemList, 0x00280010), 5u);
  EXPECT_EQ(FirstTopLevel(ds, 0x00280010), &ds.ElemList[5]);
  // A tag present nowhere gives nullptr, not a default element.
  EXPECT_EQ(FirstTopLevel(ds, 0x00280011), nullptr);
  const auto item = firstItemOf(ds, 0x00081140);
  ASSERT_TRUE(item);
  EXPECT_EQ(findInItem(ds, *item, 0x00280010), &ds.ElemList[2]);
}

}  // namespace
}  // namespace velmora::dicom
