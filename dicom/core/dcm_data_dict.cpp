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

bool IsPixelRepresentationVR(uint32_t tag) {
  static constexpr uint32_t kTags[] = {
      0x00189810u,               // zero velocity pixel value
      0x00221452u,               // mapped pixel value
      0x00280071u,               // perimeter value
      0x00280104u, 0x00280105u,  // smallest / largest valid pixel value
      0x00280106u, 0x00280107u,  // smallest / largest image pixel value
      0x00280108u, 0x00280109u,  // smallest / largest pixel value in series
      0x00280110u, 0x00280111u,  // smallest / largest image pixel value in plane
      0x00280120u, 0x00280121u,  // pixel padding value / range limit
      0x00281100u, 0x00281101u, 0x00281102u, 0x00281103u,  // grey and palette LUT descriptors
      0x00281111u, 0x00281112u, 0x00281113u,               // large palette LUT descriptors
      0x00283002u,                                         // LUT descriptor
      0x00409211u, 0x00409216u,  // real world value last / first value mapped
      0x00603004u, 0x00603006u,  // histogram first / last bin value
  };
  return std::binary_search(std::begin(kTags), std::end(kTags), tag);
}

bool IsKnownGroup(uint16_t group) { return (kGroupBits[group >> 6] >> (group & 63)) & 1u; }

std::span<const uint16_t> KnownGroups() { return kKnownGroups; }

}  // namespace velmora::dicom
