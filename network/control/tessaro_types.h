#pragma once
// Automation types of the network control's interfaces: the typed value (VARIANT), OLE colours,
// the font description and the enumerations of its type library.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "com/automation_types.h"

namespace velmora::network {

using platform::OLE_COLOR;
using platform::OleFont;
using platform::VariantNull;
using platform::TxActiveFormBorderStyle;
using platform::TxPrintScale;
using platform::TxMouseButton;
using enum platform::TxActiveFormBorderStyle;
using enum platform::TxPrintScale;
using enum platform::TxMouseButton;

// A typed value: empty, Null, boolean, 32-bit integer, double, wide string, byte array, integer
// array or string array (one-dimensional, indexed from 0).
using Variant = std::variant<std::monostate, VariantNull, bool, std::int32_t, double,
                             std::u16string, std::vector<std::uint8_t>, std::vector<std::int32_t>,
                             std::vector<std::u16string>>;

inline constexpr OLE_COLOR kClSilver = 0x00C0C0C0;
inline constexpr OLE_COLOR kClActiveBorder = 0x8000000A;

}  // namespace velmora::network
