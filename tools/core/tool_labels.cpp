/*
 * Formats a number with two fixed decimals through std::to_chars, which ignores the locale. NaN
 * and infinities print as 0.00.
 */
#include "tools/core/tool_labels.h"

#include <charconv>
#include <cmath>

namespace velmora::tools {

std::string formatFixed2(double value) {
  if (!std::isfinite(value)) return "0.00";
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
  return std::string(buf, res.ptr);
}

}  // namespace velmora::tools
