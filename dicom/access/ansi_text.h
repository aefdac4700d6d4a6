#pragma once
// 8-bit text of the data set is GBK (code page 936); automation strings are UTF-16.

#include <string>
#include <string_view>

namespace velmora::dicom {

// GBK bytes to UTF-16. A byte sequence that is not GBK becomes U+FFFD; NUL bytes are kept.
std::u16string ansiToWide(std::string_view ansi);
// UTF-16 to GBK. A character GBK cannot hold (or a lone surrogate) becomes '?'.
std::string wideToAnsi(std::u16string_view wide);

}  // namespace velmora::dicom
