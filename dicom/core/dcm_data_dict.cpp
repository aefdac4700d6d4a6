#include "dicom/core/dcm_data_dict.h"

#include <algorithm>
#include <array>

namespace velmora::dicom {

namespace {

struct DictEntry {
  uint32_t tag;
  uint8_t vr;
};

#include "dicom/core/dcm_data_dict_table.inc"

constexpr bool sortedByTag() {
  for (size_t i = 1; i < std::size(kDictEntries); ++i) {
    if (kDictEntries[i - 1].tag >= kDictEntries[i].tag) return false;
  }
  return true;
}
static_assert(sortedByTag(), "the generated dictionary must be sorted by tag");

// Group membership as a bitmap: one bit per group number.
constexpr std::array<uint64_t, 1024> makeGroupBits() {
  std::array<uint64_t, 1024> bits{};
  for (uint16_t group : kKnownGroups) bits[group >> 6] |= uint64_t{1} << (group & 63);
  return bits;
}
constexpr std::array<uint64_t, 1024> kGroupBits = makeGroupBits();

}  // namespace

std::string_view GetVRByTag(uint32_t tag) {
  const auto* end = std::end(kDictEntries);
  const auto* it = std::lower_bound(std::begin(kDictEntries), end, tag,
                                    [](const DictEntry& e, uint32_t t) { return e.tag < t; });
  if (it != end && it->tag == tag) return kDictVRNames[it->vr];
  return "UN";
}

bool IsKnownGroup(uint16_t group) { return (kGroupBits[group >> 6] >> (group & 63)) & 1u; }

std::span<const uint16_t> KnownGroups() { return kKnownGroups; }

}  // namespace velmora::dicom
