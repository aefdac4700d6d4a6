#pragma once
// Checked conversion between the Chinese ANSI code page (936, GBK) and Unicode, over glibc iconv.
// glibc's "CP936" is used: it maps 0x80 to the euro sign as Windows does.
//
// Strict mode reports the first byte (or UTF-16 unit) that cannot be converted; replace mode
// puts an explicit replacement in its place (U+FFFD when decoding, '?' when encoding). A multi-byte
// sequence cut off at the end is an error like any other, never dropped silently.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora::platform {

enum class TextErrorMode { Strict, Replace };

class TextConversionError : public std::runtime_error {
 public:
  enum class Kind { Invalid, Truncated, Unrepresentable };
  TextConversionError(Kind kind, size_t offset, const std::string& what)
      : std::runtime_error(what), kind_(kind), offset_(offset) {}
  Kind kind() const { return kind_; }
  // Offset of the failing unit in the input: bytes for 8-bit and UTF-8 input, code units for
  // UTF-16.
  size_t offset() const { return offset_; }

 private:
  Kind kind_;
  size_t offset_;
};

std::string gbkToUtf8(std::string_view gbk, TextErrorMode mode = TextErrorMode::Strict);
std::u16string gbkToUtf16(std::string_view gbk, TextErrorMode mode = TextErrorMode::Strict);
std::string utf8ToGbk(std::string_view utf8, TextErrorMode mode = TextErrorMode::Strict);
std::string utf16ToGbk(std::u16string_view utf16, TextErrorMode mode = TextErrorMode::Strict);

// UTF-8 <-> UTF-16 without a detour through GBK (for automation strings).
std::u16string utf8ToUtf16(std::string_view utf8, TextErrorMode mode = TextErrorMode::Strict);
std::string utf16ToUtf8(std::u16string_view utf16, TextErrorMode mode = TextErrorMode::Strict);

}  // namespace velmora::platform
