/*
 * Walks the flat list once, remembering top-level tags; a top-level repeat is reported with its
 * nested records.
 */
#include "dicom/core/repeated_elements.h"

#include <unordered_set>

namespace velmora::dicom {

std::vector<std::pair<size_t, size_t>> RepeatedTopLevelElements(std::span<const TDcmElem> list) {
  std::vector<std::pair<size_t, size_t>> repeated;
  std::unordered_set<uint32_t> seen;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].ElemLevel != 0 || seen.insert(list[i].Tag).second) continue;
    // A repeat at 5 followed by nested records 6 and 7 gives [5, 8).
    size_t end = i + 1;
    while (end < list.size() && list[end].ElemLevel > 0) ++end;
    repeated.emplace_back(i, end);
    i = end - 1;
  }
  return repeated;
}

}  // namespace velmora::dicom
