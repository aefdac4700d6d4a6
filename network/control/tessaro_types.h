#pragma once
// Automation types of the network control's interfaces: the typed value (VARIANT), OLE colours,
// the font description and the enumerations of its type library.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace velmora::network {

// The Null value (VT_NULL), distinct from an empty variant (VT_EMPTY, std::monostate).
struct VariantNull {
  friend bool operator==(const VariantNull&, const VariantNull&) = default;
};

// A typed value: empty, Null, boolean, 32-bit integer, double, wide string, byte array, integer
// array or string array (one-dimensional, indexed from 0).
using Variant = std::variant<std::monostate, VariantNull, bool, std::int32_t, double,
                             std::u16string, std::vector<std::uint8_t>, std::vector<std::int32_t>,
                             std::vector<std::u16string>>;

using OLE_COLOR = std::uint32_t;
inline constexpr OLE_COLOR kClSilver = 0x00C0C0C0;
inline constexpr OLE_COLOR kClActiveBorder = 0x8000000A;

struct OleFont {
  std::u16string Name = u"MS Sans Serif";
  std::int32_t Height = -11;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool Strikethrough = false;
  std::int32_t Charset = 1;
  friend bool operator==(const OleFont&, const OleFont&) = default;
};

enum TxActiveFormBorderStyle : std::int32_t {
  afbNone = 0,
  afbSingle = 1,
  afbSunken = 2,
  afbRaised = 3
};
enum TxPrintScale : std::int32_t { poNone = 0, poProportional = 1, poPrintToFit = 2 };
enum TxMouseButton : std::int32_t { mbLeft = 0, mbRight = 1, mbMiddle = 2 };

}  // namespace velmora::network
