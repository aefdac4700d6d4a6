#pragma once
// Outcome of a codec call: the libraries' Status.

#include "dicom/core/status.h"

namespace velmora::dicom {

using CodecStatus = Status;

}  // namespace velmora::dicom
