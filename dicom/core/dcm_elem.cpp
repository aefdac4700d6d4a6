/*
 * Cursor access of the element list and the meta size: every cursor access rechecks the index
 * against the current list length.
 */
#include "dicom/core/dcm_elem.h"

#include "dicom/core/dcmelemfun.h"

namespace velmora::dicom {

TDcmElem* TDcmElemList::CurElem() {
  return CurIndex >= 0 && CurIndex < Count() ? &ElemList[static_cast<size_t>(CurIndex)] : nullptr;
}

const TDcmElem* TDcmElemList::CurElem() const {
  return CurIndex >= 0 && CurIndex < Count() ? &ElemList[static_cast<size_t>(CurIndex)] : nullptr;
}

void TDcmElemList::SetCurIndex(int32_t index) {
  CurIndex = index >= 0 && index < Count() ? index : -1;
}

int32_t TFileMeta::MetaInfoSize() const {
  int32_t size = static_cast<int32_t>(kPreambleSize + Prefix.size());
  // Each element adds its explicit VR little endian size, so a US element with a 2-byte value
  // counts 10.
  for (const TDcmElem& elem : ElemList) size += ElemEncodedSize(elem);
  return size;
}

}  // namespace velmora::dicom
