#pragma once
// Numbers in labels: fixed two decimals with a dot whatever the locale.

#include <string>

namespace velmora::tools {

// "%.2f" of value, locale-independent.
std::string formatFixed2(double value);

}  // namespace velmora::tools
