#pragma once
// Typed values (VARIANT) of the automation surface to and from plain C++ values.

#include <cstdint>
#include <optional>
#include <vector>

#include "dicom/access/data_set_access.h"
#include "viewer/component/sorvane_types.h"

namespace velmora::viewer {

// A Boolean from a typed value: bool, non-zero number, or a text other than "", "0", "false".
bool variantAsBool(const Variant& v);
// The bytes of a byte array (or an integer array, low 8 bits each); nullopt for anything else.
std::optional<std::vector<std::uint8_t>> variantBytes(const Variant& v);
// A value that a host passes for an unused array: empty, Null or a number.
bool variantIsUnusedArray(const Variant& v);
// An integer array from an integer or byte array; nullopt for anything else.
std::optional<std::vector<std::int32_t>> variantInts(const Variant& v);
// An access member's value as a typed value (no value: Null).
Variant fromAccessValue(const dicom::AccessValue& v);

}  // namespace velmora::viewer
