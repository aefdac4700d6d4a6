#pragma once
// Lookup tables a data set gives for its pixels (palette colour tables, VOI LUTs): a descriptor of
// three 16-bit values (entry count, 0 meaning 65536; first value mapped; bits per entry) and the
// entries, whole or as segments. Also the few data set look-ups their readers need. Qt-free.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dicom/core/dcm_elem.h"

namespace velmora::viewer {

struct LookupTable {
  std::int32_t firstMapped = 0;
  int bits = 16;  // bits per entry, 1..16
  std::vector<std::uint16_t> entries;

  // The entry of `value`: the first below the first value mapped, the last above the table.
  std::uint16_t at(std::int64_t value) const {
    const std::int64_t i = value - firstMapped;
    if (i <= 0) return entries.front();
    if (i >= static_cast<std::int64_t>(entries.size())) return entries.back();
    return entries[static_cast<std::size_t>(i)];
  }
  std::uint32_t largestEntry() const { return (std::uint32_t{1} << bits) - 1u; }
  // The entry brought to 0..255.
  std::uint8_t byteAt(std::int64_t value) const;
};

// The last level-0 element of `tag` in list order; nullptr when there is none.
const dicom::TDcmElem* findTopLevel(const dicom::TDcmDataSet& dataSet, std::uint32_t tag);

// The elements of the first item of the level-0 sequence `sequenceTag`: list indices begin..end
// (end excluded) at nesting level `level`.
struct ItemElements {
  std::int32_t begin = 0;
  std::int32_t end = 0;
  std::int32_t level = 0;
};
std::optional<ItemElements> firstItemOf(const dicom::TDcmDataSet& dataSet,
                                        std::uint32_t sequenceTag);
// The element `tag` directly inside the item; nullptr when there is none.
const dicom::TDcmElem* findInItem(const dicom::TDcmDataSet& dataSet, const ItemElements& item,
                                  std::uint32_t tag);

// The 16-bit values of a binary element in the data's byte order.
std::vector<std::uint16_t> wordsOf(const dicom::TDcmElem& elem, bool bigEndian);

// A table from its descriptor and its entries. Entries of 8 bits or fewer come one a byte when
// the value holds as many bytes as entries, else one a 16-bit word (a word above 255 then gives
// its high byte). The first value mapped is signed when the descriptor is SS, or when
// `signedInput` and it lies above 32767. nullopt when the descriptor or the entries are missing,
// short or malformed.
std::optional<LookupTable> readLookupTable(const dicom::TDcmElem* descriptor,
                                           const dicom::TDcmElem* data, bool bigEndian,
                                           bool signedInput);
// The same from segmented entries (discrete, linear and indirect segments); entries of 8 bits
// are segmented in bytes, others in 16-bit words.
std::optional<LookupTable> readSegmentedTable(const dicom::TDcmElem* descriptor,
                                              const dicom::TDcmElem* segmented, bool bigEndian,
                                              bool signedInput);
// Expands segments into `count` entries; nullopt for an unknown opcode, a segment past the data,
// an indirect segment that loops, or fewer entries than `count`.
std::optional<std::vector<std::uint16_t>> expandSegments(std::span<const std::uint16_t> segments,
                                                         std::size_t count);

}  // namespace velmora::viewer
