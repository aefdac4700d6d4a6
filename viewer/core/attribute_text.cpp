#include "viewer/core/attribute_text.h"

#include <charconv>
#include <cmath>

namespace velmora::viewer {

std::string_view firstValueText(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  text = text.substr(0, text.find('\\'));
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

namespace {

// from_chars takes no leading '+'.
std::string_view withoutPlus(std::string_view value) {
  if (value.size() > 1 && value[0] == '+' && value[1] != '-' && value[1] != '+') {
    value.remove_prefix(1);
  }
  return value;
}

}  // namespace

std::optional<double> parseDecimalString(std::string_view text) {
  const std::string_view value = withoutPlus(firstValueText(text));
  if (value.empty()) return std::nullopt;
  double result = 0.0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), result,
                                         std::chars_format::general);
  if (ec != std::errc{} || end != value.data() + value.size() || !std::isfinite(result)) {
    return std::nullopt;
  }
  return result;
}

std::optional<std::int32_t> parseIntegerString(std::string_view text) {
  const std::string_view value = withoutPlus(firstValueText(text));
  if (value.empty()) return std::nullopt;
  std::int32_t result = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), result);
  if (ec != std::errc{} || end != value.data() + value.size()) return std::nullopt;
  return result;
}

std::u16string defaultPhotometric(std::u16string_view photometric, int bitsAllocated,
                                  int samplesPerPixel) {
  if (!photometric.empty()) return std::u16string(photometric);
  if (bitsAllocated == 8 && samplesPerPixel == 1) return u"MONOCHROME2";
  if (bitsAllocated == 8 && samplesPerPixel == 3) return u"RGB";
  if (bitsAllocated == 16) return u"MONOCHROME2";
  return {};
}

}  // namespace velmora::viewer
