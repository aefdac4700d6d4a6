/*
 * Converts the automation surface's Variant into a C++ bool or integer array for members such as
 * ScreenTextOn and PaletteSet. Each function tests the Variant's alternatives in turn and returns
 * at the first that matches. Any alternative not listed falls through to false or nullopt.
 */
#include "viewer/component/variant_convert.h"

#include <algorithm>
#include <string>

#include "core/gbk_text.h"

namespace velmora::viewer {

bool variantAsBool(const Variant& v) {
  if (const bool* b = std::get_if<bool>(&v)) return *b;
  if (const std::int32_t* i = std::get_if<std::int32_t>(&v)) return *i != 0;
  if (const double* d = std::get_if<double>(&v)) return *d != 0.0;
  if (const std::u16string* s = std::get_if<std::u16string>(&v)) {
    const std::string t = platform::utf16ToUtf8(*s, platform::TextErrorMode::Replace);
    // Text is compared exactly after conversion to UTF-8, so only "", "0", "false", "False" and
    // "FALSE" are false. " false" and "no" count as true.
    return !(t.empty() || t == "0" || t == "false" || t == "False" || t == "FALSE");
  }
  // Any other alternative, such as an array, counts as false.
  return false;
}

std::optional<std::vector<std::int32_t>> variantInts(const Variant& v) {
  if (const auto* ints = std::get_if<std::vector<std::int32_t>>(&v)) return *ints;
  if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&v))
    return std::vector<std::int32_t>(bytes->begin(), bytes->end());
  return std::nullopt;
}

}  // namespace velmora::viewer
