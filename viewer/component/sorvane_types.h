#pragma once
// Automation types of the viewer control's interfaces: the typed value (VARIANT), OLE colours,
// the font description and the enumerations of the type library.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "com/automation_types.h"

namespace velmora::viewer {

using platform::OLE_COLOR;
using platform::OleFont;
using platform::VariantNull;
using platform::TxActiveFormBorderStyle;
using platform::TxPrintScale;
using platform::TxMouseButton;
using enum platform::TxActiveFormBorderStyle;
using enum platform::TxPrintScale;
using enum platform::TxMouseButton;

// A typed value: empty, Null, boolean, 32-bit integer, double, wide string, byte array or
// integer array (one-dimensional, indexed from 0).
using Variant = std::variant<std::monostate, VariantNull, bool, std::int32_t, double,
                             std::u16string, std::vector<std::uint8_t>, std::vector<std::int32_t>>;

inline constexpr OLE_COLOR kClSilver = 0x00C0C0C0;
inline constexpr OLE_COLOR kClBlue = 0x00FF0000;

}  // namespace velmora::viewer
