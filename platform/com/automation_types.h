#pragma once
// Automation types both controls share: the Null value of a VARIANT, OLE colours, the font
// description and the enumerations of the active-form type library.

#include <cstdint>
#include <string>

namespace velmora::platform {

// The Null value (VT_NULL), distinct from an empty variant (VT_EMPTY, std::monostate).
struct VariantNull {
  friend bool operator==(const VariantNull&, const VariantNull&) = default;
};

// OLE colour, 0x00BBGGRR.
using OLE_COLOR = std::uint32_t;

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

}  // namespace velmora::platform
