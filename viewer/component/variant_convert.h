#pragma once
// Typed values (VARIANT) of the automation surface to and from plain C++ values.

#include <cstdint>
#include <optional>
#include <vector>

#include "dicom/access/access_members.h"
#include "viewer/component/isorvane.h"

namespace velmora::viewer {

// A Boolean from a typed value: bool, non-zero number, or a text other than "", "0", "false".
bool variantAsBool(const Variant& v);
// variantBytes, variantIsUnusedArray, valueBytes and fromAccessValue are shared with every
// control that has a data set.
using dicom::fromAccessValue;
using dicom::valueBytes;
using dicom::variantBytes;
using dicom::variantIsUnusedArray;
// An integer array from an integer or byte array; nullopt for anything else.
std::optional<std::vector<std::int32_t>> variantInts(const Variant& v);

}  // namespace velmora::viewer
