#pragma once
// Element records built in memory, as the reader leaves them in a data set's flat list.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "dicom/core/dcm_elem.h"

namespace velmora::dicom::testing {

inline TDcmElem record(uint32_t tag, std::string_view vr, std::vector<uint8_t> value,
                       int32_t level = 0) {
  TDcmElem e;
  e.Tag = tag;
  e.VR = std::string(vr);
  e.VF = std::move(value);
  e.VL = static_cast<int32_t>(e.VF.size());
  e.ElemLevel = level;
  return e;
}

}  // namespace velmora::dicom::testing
