/*
 * Decodes LUT Descriptor, LUT Data and segmented LUT Data elements into LookupTable values.
 * readLutDescriptor gives the entry count, the first mapped value and the entry width.
 * readLutEntries then reads the entries as bytes or 16-bit words, while readSegmentedTable expands
 * segment opcodes through expandFrom. Failures return nullopt and, where a `problem` string is
 * given, a reason for it. byteAt maps a table entry to an 8-bit display value.
 */
#include "dicom/core/lookup_table.h"

#include <algorithm>
#include <cmath>

#include "dicom/core/byte_order.h"

namespace velmora::dicom {

namespace {

constexpr std::uint16_t kDiscreteSegment = 0;
constexpr std::uint16_t kLinearSegment = 1;
constexpr std::uint16_t kIndirectSegment = 2;
// Indirect segments may point at indirect segments; deeper chains are taken as loops.
constexpr int kMaxIndirection = 8;
// A descriptor count of 0 stands for 65536 entries.
constexpr std::size_t kZeroCountEntries = 65536;
constexpr int kMostBitsPerEntry = 16;

template <typename T>
std::optional<T> failed(std::string* problem, const char* what) {
  if (problem) *problem = what;
  return std::nullopt;
}

// A value of 16-bit words: in big-endian data each pair of bytes is reversed.
bool swapsBytePairs(const TDcmElem& e, bool bigEndian) {
  // Only VRs of 16-bit words are swapped in pairs; other VRs keep their bytes in order.
  return bigEndian && (e.VR == "OW" || e.VR == "US" || e.VR == "SS");
}

// Expands `budget` segments (all when negative) from `at`, appending to `out`.
bool expandFrom(std::span<const std::uint16_t> s, std::size_t at, long budget, int depth,
                std::size_t count, std::vector<std::uint16_t>& out) {
  // A negative budget never reaches 0, so the top-level call runs until the data or the needed
  // count runs out.
  while (at < s.size() && budget != 0 && out.size() < count) {
    if (budget > 0) --budget;
    const std::uint16_t opcode = s[at];
    if (at + 1 >= s.size()) return false;
    const std::size_t length = s[at + 1];
    if (opcode == kDiscreteSegment) {
      // A discrete segment copies `length` words as entries.
      if (at + 2 + length > s.size()) return false;
      out.insert(out.end(), s.begin() + static_cast<std::ptrdiff_t>(at + 2),
                 s.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
      at += 2 + length;
    } else if (opcode == kLinearSegment) {
      // A linear segment needs an earlier entry to start from, and it interpolates up to s[at+2]
      // in `length` steps: from 0 with length 4 and an end of 100 it adds 25, 50, 75 and 100.
      if (at + 2 >= s.size() || out.empty()) return false;
      const double y0 = out.back();
      const double y1 = s[at + 2];
      for (std::size_t i = 1; i <= length; ++i)
        out.push_back(static_cast<std::uint16_t>(
            std::lround(y0 + (y1 - y0) * static_cast<double>(i) / static_cast<double>(length))));
      at += 3;
    } else if (opcode == kIndirectSegment) {
      // The depth limit stops indirect segments that point back at each other from recursing
      // without end.
      if (at + 3 >= s.size() || depth >= kMaxIndirection) return false;
      // The offset is two words, low word first.
      const std::size_t offset = s[at + 2] | (static_cast<std::size_t>(s[at + 3]) << 16);
      if (offset >= s.size() ||
          !expandFrom(s, offset, static_cast<long>(length), depth + 1, count, out))
        return false;
      // An indirect segment takes four words: opcode, count, and the two words of the offset.
      at += 4;
    } else {
      // An unknown opcode makes the whole expansion fail.
      return false;
    }
  }
  return true;
}

}  // namespace

std::uint8_t LookupTable::byteAt(std::int64_t value) const {
  const std::uint32_t entry = at(value);
  if (bits == 8) return static_cast<std::uint8_t>(entry);
  // A 16-bit entry keeps its high byte; for other widths below, the entry is clamped to
  // largestEntry() and scaled to 0..255 with rounding.
  if (bits == 16) return static_cast<std::uint8_t>(entry >> 8);
  return static_cast<std::uint8_t>(
      std::lround(static_cast<double>(std::min(entry, largestEntry())) * 255.0 / largestEntry()));
}

std::optional<LutDescriptor> readLutDescriptor(const TDcmElem& descriptor, bool bigEndian,
                                               bool signedInput, std::string* problem) {
  // Three 16-bit values need at least six bytes.
  if (descriptor.VF.size() < 6)
    return failed<LutDescriptor>(problem, "its LUT Descriptor does not hold three values");
  const std::vector<std::uint16_t> w = wordsOf(descriptor, bigEndian);
  LutDescriptor d;
  d.count = w[0] == 0 ? kZeroCountEntries : w[0];
  // With signed input, a first value of 0xFC18 reads as -1000; without it, the same value reads as
  // 64536.
  const bool isSigned = descriptor.VR == "SS" || (signedInput && w[1] > 32767);
  d.firstMapped = isSigned ? static_cast<std::int16_t>(w[1]) : static_cast<std::int32_t>(w[1]);
  d.bits = w[2];
  if (d.bits < 1 || d.bits > kMostBitsPerEntry)
    return failed<LutDescriptor>(problem,
                                 "its LUT Descriptor gives entries of no bits or more than 16");
  return d;
}

std::optional<LookupTable> readLutEntries(const LutDescriptor& d, const TDcmElem& data,
                                          bool bigEndian, std::string* problem,
                                          WideByteEntries wide) {
  LookupTable table;
  table.firstMapped = d.firstMapped;
  table.bits = d.bits;
  const std::vector<std::uint8_t>& bytes = data.VF;
  // Bytes are taken one per entry only when there are fewer than two bytes for each entry: with
  // 256 entries, 256 bytes are read as bytes, but 512 bytes are read as words.
  if (d.bits <= 8 && bytes.size() >= d.count && bytes.size() < 2 * d.count) {
    // One entry a byte.
    const bool swapped = swapsBytePairs(data, bigEndian);
    table.entries.resize(d.count);
    for (std::size_t i = 0; i < d.count; ++i)
      table.entries[i] = bytes[swapped && (i ^ 1u) < bytes.size() ? (i ^ 1u) : i];
    return table;
  }
  std::vector<std::uint16_t> words = wordsOf(data, bigEndian);
  if (words.size() < d.count)
    return failed<LookupTable>(problem, "its LUT Data is shorter than its LUT Descriptor says");
  // Words beyond the descriptor's count are dropped.
  words.resize(d.count);
  if (d.bits <= 8) {
    // Entries of 8 bits in 16-bit words: some writers put them in the high byte.
    const bool high =
        wide == WideByteEntries::HighByte &&
        std::any_of(words.begin(), words.end(), [](std::uint16_t w) { return w > 255; });
    for (std::uint16_t& w : words) w = static_cast<std::uint16_t>(high ? w >> 8 : w & 0xFFu);
  }
  table.entries = std::move(words);
  return table;
}

std::optional<LookupTable> readLookupTable(const TDcmElem* descriptor, const TDcmElem* data,
                                           bool bigEndian, bool signedInput, std::string* problem) {
  if (!descriptor || !data)
    return failed<LookupTable>(problem, "it has no LUT Descriptor or no LUT Data");
  const auto d = readLutDescriptor(*descriptor, bigEndian, signedInput, problem);
  if (!d) return std::nullopt;
  return readLutEntries(*d, *data, bigEndian, problem);
}

std::optional<LookupTable> readSegmentedTable(const TDcmElem* descriptor, const TDcmElem* segmented,
                                              bool bigEndian, bool signedInput) {
  if (!descriptor || !segmented) return std::nullopt;
  const auto d = readLutDescriptor(*descriptor, bigEndian, signedInput);
  if (!d) return std::nullopt;
  std::vector<std::uint16_t> segments;
  // In tables of 8-bit entries, each byte of the segmented data is read as one segment word, after
  // undoing any big-endian pair swap.
  if (d->bits <= 8) {
    segments.assign(segmented->VF.begin(), segmented->VF.end());
    if (swapsBytePairs(*segmented, bigEndian))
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
  // The expansion must reach `count`; a discrete segment can go past it, and the extra entries are
  // cut off.
  if (!expandFrom(segments, 0, -1, 0, count, out) || out.size() < count) return std::nullopt;
  out.resize(count);
  return out;
}

std::vector<std::uint16_t> wordsOf(const TDcmElem& elem, bool bigEndian) {
  // A last odd byte is ignored.
  std::vector<std::uint16_t> out(elem.VF.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = LoadUInt16(&elem.VF[2 * i], bigEndian);
  return out;
}

}  // namespace velmora::dicom
