#pragma once
// 8-bit text of the data set is GBK (code page 936); automation strings are UTF-16. A byte
// that is not GBK reads as U+FFFD; a character GBK cannot hold is written as '?'.

#include <string>
#include <string_view>

#include "core/gbk_text.h"

namespace velmora::dicom {

inline std::u16string ansiToWide(std::string_view ansi) {
  return platform::gbkToUtf16(ansi, platform::TextErrorMode::Replace);
}

inline std::string wideToAnsi(std::u16string_view wide) {
  return platform::utf16ToGbk(wide, platform::TextErrorMode::Replace);
}

}  // namespace velmora::dicom
