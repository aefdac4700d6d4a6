#pragma once
// Elements given twice: a data set read from a file may hold a top-level tag more than once.
// Every reader of attributes and every writer takes the first copy (as DCMTK and GDCM keep it),
// so what is shown, what is written and what is sent agree.

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "dicom/core/dcm_elem.h"

namespace velmora::dicom {

// The top-level elements whose tag an earlier top-level element already has, each with the
// records nested in it: [begin, end) index ranges of `list`, in list order.
std::vector<std::pair<size_t, size_t>> RepeatedTopLevelElements(std::span<const TDcmElem> list);

}  // namespace velmora::dicom
