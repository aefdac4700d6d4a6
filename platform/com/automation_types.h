#pragma once
// Automation types every control shares: the typed value (VARIANT), OLE colours, the font
// description and the enumerations of the active-form type library. A control's namespace takes
// them with `using namespace platform::automation;`.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace velmora::platform {
inline namespace automation {

// The Null value (VT_NULL), distinct from an empty variant (VT_EMPTY, std::monostate).
struct VariantNull {
  friend bool operator==(const VariantNull&, const VariantNull&) = default;
};

// A typed value: empty, Null, boolean, 32-bit integer, double, wide string, byte array, integer
// array or string array (one-dimensional, indexed from 0).
using Variant =
    std::variant<std::monostate, VariantNull, bool, std::int32_t, double, std::u16string,
                 std::vector<std::uint8_t>, std::vector<std::int32_t>, std::vector<std::u16string>>;

// OLE colour, 0x00BBGGRR; 0x80000000 | n names system colour n.
using OLE_COLOR = std::uint32_t;
inline constexpr OLE_COLOR kClSilver = 0x00C0C0C0;
inline constexpr OLE_COLOR kClBlue = 0x00FF0000;
inline constexpr OLE_COLOR kClActiveBorder = 0x8000000A;

// The font a host reads and writes through the Font property.
struct OleFont {
  std::u16string Name = u"MS Sans Serif";
  std::int32_t Height = -11;  // negative: character height in pixels
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool Strikethrough = false;
  std::int32_t Charset = 1;  // DEFAULT_CHARSET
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

// Argument types of the members.
using i16 = std::int16_t;
using i32 = std::int32_t;
using wstr = std::u16string;

}  // namespace automation
}  // namespace velmora::platform
