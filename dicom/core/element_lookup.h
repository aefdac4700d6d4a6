#pragma once
// Finding elements in a data set's flat list. A top-level tag given twice is found by its first
// copy, the one every reader of attributes and every writer keeps (see repeated_elements.h), so
// that what is shown, what is described and what is saved agree.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "dicom/core/dcm_elem.h"

namespace velmora::dicom {

// The list index of the first level-0 element of `tag`; nullopt when there is none.
std::optional<std::size_t> FirstTopLevelIndex(std::span<const TDcmElem> list, std::uint32_t tag);
// The first level-0 element of `tag`; nullptr when there is none.
const TDcmElem* FirstTopLevel(const TDcmDataSet& dataSet, std::uint32_t tag);

// The elements of the first item of the level-0 sequence `sequenceTag` (its first copy): list
// indices begin..end (end excluded) at nesting level `level`.
struct ItemElements {
  std::int32_t begin = 0;
  std::int32_t end = 0;
  std::int32_t level = 0;
};
std::optional<ItemElements> firstItemOf(const TDcmDataSet& dataSet, std::uint32_t sequenceTag);
// The element `tag` directly inside the item; nullptr when there is none.
const TDcmElem* findInItem(const TDcmDataSet& dataSet, const ItemElements& item, std::uint32_t tag);

}  // namespace velmora::dicom
