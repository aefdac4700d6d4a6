/*
 * Reads DICOM lookup tables from data-set elements. A three-word descriptor gives the entry count,
 * the first mapped value and the bits. The data is read as one byte an entry, as 16-bit words, or
 * expanded from discrete, linear and indirect segments. Helpers find elements in the flat element
 * list by their nesting level.
 */
#include "viewer/core/lookup_table.h"

#include <cmath>

#include "dicom/core/byte_order.h"
#include "dicom/core/dcm_tags.h"

namespace velmora::viewer {

namespace {

constexpr std::uint16_t kDiscreteSegment = 0;
constexpr std::uint16_t kLinearSegment = 1;
constexpr std::uint16_t kIndirectSegment = 2;
// Indirect segments may point at indirect segments; deeper chains are taken as loops.
constexpr int kMaxIndirection = 8;

// Descriptor words: count is 1 to 65536, firstMapped is the input value of the first entry, and
// bits is 1 to 16.
struct Descriptor {
  std::size_t count = 0;
  std::int32_t firstMapped = 0;
  int bits = 0;
};

std::optional<Descriptor> descriptorOf(const dicom::TDcmElem* elem, bool bigEndian,
                                       bool signedInput) {
  if (!elem || elem->VF.size() < 6) return std::nullopt;
  const std::vector<std::uint16_t> w = wordsOf(*elem, bigEndian);
  Descriptor d;
  // A count word of 0 stands for 65536 entries, since one 16-bit word cannot hold 65536.
  d.count = w[0] == 0 ? 65536 : w[0];
  // An SS descriptor, or a signed input whose first-mapped word exceeds 32767, reads that word as
  // signed, so 65535 becomes -1.
  const bool isSigned = elem->VR == "SS" || (signedInput && w[1] > 32767);
  d.firstMapped = isSigned ? static_cast<std::int16_t>(w[1]) : static_cast<std::int32_t>(w[1]);
  d.bits = w[2];
  if (d.bits < 1 || d.bits > 16) return std::nullopt;
  return d;
}

// Expands `budget` segments (all when negative) from `at`, appending to `out`.
bool expandFrom(std::span<const std::uint16_t> s, std::size_t at, long budget, int depth,
                std::size_t count, std::vector<std::uint16_t>& out) {
  // Stops at the end of the segments, when the budget runs out, or once count entries exist; the
  // caller trims any surplus.
  while (at < s.size() && budget != 0 && out.size() < count) {
    if (budget > 0) --budget;
    const std::uint16_t opcode = s[at];
    if (at + 1 >= s.size()) return false;
    const std::size_t length = s[at + 1];
    if (opcode == kDiscreteSegment) {
      if (at + 2 + length > s.size()) return false;
      out.insert(out.end(), s.begin() + static_cast<std::ptrdiff_t>(at + 2),
                 s.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
      at += 2 + length;
    } else if (opcode == kLinearSegment) {
      if (at + 2 >= s.size() || out.empty()) return false;
      const double y0 = out.back();
      const double y1 = s[at + 2];
      for (std::size_t i = 1; i <= length; ++i)
        out.push_back(static_cast<std::uint16_t>(
            std::lround(y0 + (y1 - y0) * static_cast<double>(i) / static_cast<double>(length))));
      at += 3;
    } else if (opcode == kIndirectSegment) {
      // An indirect segment replays length segments from a word offset built from two words, low
      // then high. The depth limit ends chains that point back into themselves.
      if (at + 3 >= s.size() || depth >= kMaxIndirection) return false;
      const std::size_t offset = s[at + 2] | (static_cast<std::size_t>(s[at + 3]) << 16);
      if (offset >= s.size() ||
          !expandFrom(s, offset, static_cast<long>(length), depth + 1, count, out))
        return false;
      at += 4;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

std::uint8_t LookupTable::byteAt(std::int64_t value) const {
  const std::uint32_t entry = at(value);
  // 8-bit entries are used as they are and 16-bit entries by their high byte. Other widths are
  // clamped to largestEntry() and scaled so that it maps to 255; 2048 of 4095 gives 128.
  if (bits == 8) return static_cast<std::uint8_t>(entry);
  if (bits == 16) return static_cast<std::uint8_t>(entry >> 8);
  return static_cast<std::uint8_t>(
      std::lround(static_cast<double>(std::min(entry, largestEntry())) * 255.0 / largestEntry()));
}

const dicom::TDcmElem* findTopLevel(const dicom::TDcmDataSet& dataSet, std::uint32_t tag) {
  const dicom::TDcmElem* found = nullptr;
  // Scanning goes on after a match, so the last top-level match in list order is returned.
  for (const dicom::TDcmElem& e : dataSet.ElemList)
    if (e.ElemLevel == 0 && e.Tag == tag) found = &e;
  return found;
}

std::optional<ItemElements> firstItemOf(const dicom::TDcmDataSet& dataSet,
                                        std::uint32_t sequenceTag) {
  const auto& list = dataSet.ElemList;
  const auto n = static_cast<std::int32_t>(list.size());
  for (std::int32_t i = 0; i < n; ++i) {
    const dicom::TDcmElem& e = list[static_cast<std::size_t>(i)];
    if (e.ElemLevel != 0 || e.Tag != sequenceTag) continue;
    // Only the first top-level sequence with this tag is tried, and an item element must follow it
    // directly.
    if (i + 1 >= n || list[static_cast<std::size_t>(i) + 1].Tag != dicom::kItemTag)
      return std::nullopt;
    ItemElements item;
    item.level = list[static_cast<std::size_t>(i) + 1].ElemLevel + 1;
    item.begin = i + 2;
    item.end = item.begin;
    // The item's elements are those after the item element nested at least at the item level, up
    // to an item delimitation at that same level.
    while (item.end < n && list[static_cast<std::size_t>(item.end)].ElemLevel >= item.level &&
           !(list[static_cast<std::size_t>(item.end)].ElemLevel == item.level &&
             list[static_cast<std::size_t>(item.end)].Tag == dicom::kItemDelimitationTag))
      ++item.end;
    return item;
  }
  return std::nullopt;
}

const dicom::TDcmElem* findInItem(const dicom::TDcmDataSet& dataSet, const ItemElements& item,
                                  std::uint32_t tag) {
  for (std::int32_t i = item.begin; i < item.end; ++i) {
    const dicom::TDcmElem& e = dataSet.ElemList[static_cast<std::size_t>(i)];
    if (e.ElemLevel == item.level && e.Tag == tag) return &e;
  }
  return nullptr;
}

std::vector<std::uint16_t> wordsOf(const dicom::TDcmElem& elem, bool bigEndian) {
  std::vector<std::uint16_t> out(elem.VF.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = dicom::LoadUInt16(&elem.VF[2 * i], bigEndian);
  return out;
}

std::optional<LookupTable> readLookupTable(const dicom::TDcmElem* descriptor,
                                           const dicom::TDcmElem* data, bool bigEndian,
                                           bool signedInput) {
  const auto d = descriptorOf(descriptor, bigEndian, signedInput);
  if (!d || !data) return std::nullopt;
  LookupTable table;
  table.firstMapped = d->firstMapped;
  table.bits = d->bits;
  const std::vector<std::uint8_t>& bytes = data->VF;
  // The data is read one byte an entry when it holds at least count bytes but fewer than two a
  // word; otherwise it is read as words.
  if (d->bits <= 8 && bytes.size() >= d->count && bytes.size() < 2 * d->count) {
    // One entry a byte; an OW value of big-endian data holds each pair of bytes reversed.
    table.entries.resize(d->count);
    for (std::size_t i = 0; i < d->count; ++i)
      table.entries[i] =
          bytes[bigEndian && data->VR == "OW" && (i ^ 1u) < bytes.size() ? (i ^ 1u) : i];
    return table;
  }
  std::vector<std::uint16_t> words = wordsOf(*data, bigEndian);
  if (words.size() < d->count) return std::nullopt;
  words.resize(d->count);
  if (d->bits <= 8) {
    // Entries of 8 bits in 16-bit words: some writers put them in the high byte.
    bool high = false;
    // A single word above 255 shifts the whole table right by eight, so 0x1200 and 0x3400 become
    // 0x12 and 0x34.
    for (const std::uint16_t w : words) high = high || w > 255;
    for (std::uint16_t& w : words) w = high ? static_cast<std::uint16_t>(w >> 8) : w;
  }
  table.entries = std::move(words);
  return table;
}

std::optional<LookupTable> readSegmentedTable(const dicom::TDcmElem* descriptor,
                                              const dicom::TDcmElem* segmented, bool bigEndian,
                                              bool signedInput) {
  const auto d = descriptorOf(descriptor, bigEndian, signedInput);
  if (!d || !segmented) return std::nullopt;
  std::vector<std::uint16_t> segments;
  if (d->bits <= 8) {
    // For tables of up to 8 bits, each byte becomes one segment word, swapped in pairs for
    // big-endian OW as in readLookupTable.
    segments.assign(segmented->VF.begin(), segmented->VF.end());
    if (bigEndian && segmented->VR == "OW")
      for (std::size_t i = 0; i + 1 < segments.size(); i += 2)
        std::swap(segments[i], segments[i + 1]);
  } else {
    segments = wordsOf(*segmented, bigEndian);
  }
  auto entries = expandSegments(segments, d->count);
  if (!entries) return std::nullopt;
  LookupTable table;
  table.firstMapped = d->firstMapped;
  table.bits = d->bits;
  table.entries = std::move(*entries);
  return table;
}

std::optional<std::vector<std::uint16_t>> expandSegments(std::span<const std::uint16_t> segments,
                                                         std::size_t count) {
  std::vector<std::uint16_t> out;
  // The whole segment list is expanded with no budget. Fewer than count entries fail, and any
  // extra entries are cut off.
  if (!expandFrom(segments, 0, -1, 0, count, out) || out.size() < count) return std::nullopt;
  out.resize(count);
  return out;
}

}  // namespace velmora::viewer
