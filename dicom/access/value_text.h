#pragma once
// Reading one element's value as text or as one typed value, as the access members hand it out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "dicom/core/dcm_elem.h"

namespace velmora::dicom {

// An automation typed value: Null (monostate), a 32-bit integer, a double or a string.
using AccessValue = std::variant<std::monostate, int32_t, double, std::u16string>;

// A number in the general format with up to 15 significant digits: fixed notation while the
// decimal exponent lies in -4..14, else d.dddE[-]x; trailing zeros dropped; always a '.' point.
std::string formatGeneral15(double value);

// The value as 8-bit text: numbers of the binary VRs converted and joined with '\', any other
// VR's bytes as they are. Empty optional for OB, OW, SQ, UN and the empty VR.
std::optional<std::string> valueAsAnsiText(const TDcmElem& elem, bool bigEndian);

// One value of the element, typed by its VR. Sets `VM` and `VF`; returns 1 (integer),
// 2 (double), 3 (text, VM -1) or -1.
int32_t readTypedValue(const TDcmElem& elem, int32_t IndexOfVM, bool bigEndian, int32_t& VM,
                       AccessValue& VF);

}  // namespace velmora::dicom
