#pragma once
// Text crossing the libraries' C exports: 8-bit text in the program's code page (GBK).

#include <string>

namespace velmora::video {

// GBK to UTF-8; bytes that are not GBK are kept as they are. nullptr gives "".
std::string ansiToUtf8(const char* text);
// UTF-8 to GBK; characters GBK lacks become '?'.
std::string utf8ToAnsi(const std::string& text);

}  // namespace velmora::video
