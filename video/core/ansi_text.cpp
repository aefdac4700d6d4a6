/*
 * Converts text between GBK and UTF-8 through the platform converters; when a conversion throws,
 * the input bytes come back unchanged instead of an error.
 */
#include "core/ansi_text.h"

#include "core/gbk_text.h"

namespace velmora::video {

std::string ansiToUtf8(const char* text) {
  if (!text) return {};
  try {
    return platform::gbkToUtf8(text);
  } catch (const platform::TextConversionError&) {
    return text;
  }
}

std::string utf8ToAnsi(const std::string& text) {
  try {
    return platform::utf8ToGbk(text, platform::TextErrorMode::Replace);
  } catch (const platform::TextConversionError&) {
    return text;
  }
}

}  // namespace velmora::video
