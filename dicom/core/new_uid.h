#pragma once
// New unique identifiers for instances this system makes.

#include <string>

namespace velmora::dicom {

// A new UID under the "2.25." root: a random (version 4) UUID as a decimal number.
std::string NewInstanceUid();

}  // namespace velmora::dicom
