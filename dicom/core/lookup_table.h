#pragma once
// Lookup tables a data set gives for its pixels (Modality LUT, VOI LUT, palette colour tables):
// a descriptor of three 16-bit values (entry count, 0 meaning 65536; first value mapped; bits per
// entry) and the entries, whole or as segments. The one reader of them all.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dicom/core/dcm_elem.h"

namespace velmora::dicom {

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

struct LutDescriptor {
  std::size_t count = 0;  // 1..65536
  std::int32_t firstMapped = 0;
  int bits = 0;
};

// The three descriptor values. The first value mapped is signed when the descriptor is SS, or
// when the table's input is signed (`signedInput`) and the value lies above 32767. nullopt, with
// `problem` set, when there are not three values or the bits per entry are not 1..16.
std::optional<LutDescriptor> readLutDescriptor(const TDcmElem& descriptor, bool bigEndian,
                                               bool signedInput, std::string* problem = nullptr);

// Where entries of 8 bits or fewer given one a 16-bit word are read when some word is above 255.
enum class WideByteEntries { HighByte, LowByte };

// The entries `descriptor` announces from `data`. Entries of 8 bits or fewer come one a byte
// when the value holds as many bytes as entries (but fewer than two a entry), else one a 16-bit
// word (words above 255 then carry the entry in the byte `wide` names); wider entries one a word.
// Words past the count are ignored. nullopt, with `problem` set, when the data is too short.
std::optional<LookupTable> readLutEntries(const LutDescriptor& descriptor, const TDcmElem& data,
                                          bool bigEndian, std::string* problem = nullptr,
                                          WideByteEntries wide = WideByteEntries::HighByte);

// A table from its descriptor and its entries; nullopt when either is missing, short or
// malformed (`problem` says which).
std::optional<LookupTable> readLookupTable(const TDcmElem* descriptor, const TDcmElem* data,
                                           bool bigEndian, bool signedInput,
                                           std::string* problem = nullptr);
// The same from segmented entries (discrete, linear and indirect segments); entries of 8 bits
// are segmented in bytes, others in 16-bit words.
std::optional<LookupTable> readSegmentedTable(const TDcmElem* descriptor, const TDcmElem* segmented,
                                              bool bigEndian, bool signedInput);
// Expands segments into `count` entries; nullopt for an unknown opcode, a segment past the data,
// an indirect segment that loops, or fewer entries than `count`.
std::optional<std::vector<std::uint16_t>> expandSegments(std::span<const std::uint16_t> segments,
                                                         std::size_t count);

// The 16-bit values of a binary element in the data's byte order.
std::vector<std::uint16_t> wordsOf(const TDcmElem& elem, bool bigEndian);

}  // namespace velmora::dicom
