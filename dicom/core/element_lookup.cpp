/*
 * Finds elements in the flat element list, where nesting shows only as ElemLevel. firstItemOf
 * finds the run of list indices that holds a sequence's first item, and findInItem searches that
 * run for direct children.
 */
#include "dicom/core/element_lookup.h"

#include "dicom/core/dcm_tags.h"

namespace velmora::dicom {

std::optional<std::size_t> FirstTopLevelIndex(std::span<const TDcmElem> list, std::uint32_t tag) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].ElemLevel == 0 && list[i].Tag == tag) return i;
  return std::nullopt;
}

const TDcmElem* FirstTopLevel(const TDcmDataSet& dataSet, std::uint32_t tag) {
  const auto at = FirstTopLevelIndex(dataSet.ElemList, tag);
  return at ? &dataSet.ElemList[*at] : nullptr;
}

std::optional<ItemElements> firstItemOf(const TDcmDataSet& dataSet, std::uint32_t sequenceTag) {
  const auto& list = dataSet.ElemList;
  const auto at = FirstTopLevelIndex(list, sequenceTag);
  if (!at) return std::nullopt;
  const std::size_t n = list.size();
  const std::size_t i = *at;
  // The sequence element must be followed at once by an item; an empty sequence, or one at the end
  // of the list, gives nullopt.
  if (i + 1 >= n || list[i + 1].Tag != kItemTag) return std::nullopt;
  ItemElements item;
  // An item's contents sit one level deeper than the item element itself.
  item.level = list[i + 1].ElemLevel + 1;
  std::size_t end = i + 2;
  // The run stops at the first shallower element or at the item's own delimitation; deeper
  // elements of nested sequences stay inside it.
  while (end < n && list[end].ElemLevel >= item.level &&
         !(list[end].ElemLevel == item.level && list[end].Tag == kItemDelimitationTag))
    ++end;
  item.begin = static_cast<std::int32_t>(i + 2);
  item.end = static_cast<std::int32_t>(end);
  return item;
}

const TDcmElem* findInItem(const TDcmDataSet& dataSet, const ItemElements& item,
                           std::uint32_t tag) {
  for (std::int32_t i = item.begin; i < item.end; ++i) {
    const TDcmElem& e = dataSet.ElemList[static_cast<std::size_t>(i)];
    // Elements at deeper levels belong to nested items and are skipped.
    if (e.ElemLevel == item.level && e.Tag == tag) return &e;
  }
  return nullptr;
}

}  // namespace velmora::dicom
