/*
 * Converts text among GBK, UTF-8 and UTF-16 through iconv. Each public function picks a per-thread
 * Converter for its direction and calls run(), which feeds iconv in a loop and grows the output on
 * E2BIG. On refused input, run() either throws TextConversionError (Strict) or writes a
 * replacement and skips one unit. GBK sources get a GB18030 converter for two-byte codes the CP936
 * table refuses. UTF-16 crosses iconv as little-endian bytes, packed and unpacked by fromU16 and
 * toU16.
 */
#include "core/gbk_text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace velmora::platform {
namespace {

constexpr const char* kGbk = "CP936";
// Windows maps some two-byte codes that glibc's CP936 leaves out (A8BF, FE50, A6D9, ...); GB18030
// holds them with the same characters.
constexpr const char* kGb18030 = "GB18030";
constexpr const char* kUtf8 = "UTF-8";
constexpr const char* kUtf16 = "UTF-16LE";

enum class Source { Gbk, Utf8, Utf16 };

// Length in bytes of the unit to skip when the input at `p` cannot be converted.
size_t badUnitLength(Source source, const unsigned char* p, size_t left) {
  switch (source) {
    case Source::Gbk:
      return 1;
    case Source::Utf16: {
      if (left >= 4) {
        unsigned high = p[0] | (p[1] << 8);
        unsigned low = p[2] | (p[3] << 8);
        if (high >= 0xD800 && high < 0xDC00 && low >= 0xDC00 && low < 0xE000) return 4;
      }
      return left >= 2 ? 2 : left;
    }
    case Source::Utf8: {
      size_t n = p[0] < 0x80                   ? 1
                 : p[0] >= 0xF0 && p[0] < 0xF5 ? 4
                 : p[0] >= 0xE0                ? 3
                 : p[0] >= 0xC2                ? 2
                                               : 1;
      if (n > left) return 1;
      for (size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return 1;
      return n;
    }
  }
  return 1;
}

// True when the unit that iconv refused is a well-formed character (so the target lacks it)
// rather than broken input.
bool isWellFormed(Source source, const unsigned char* p, size_t length) {
  switch (source) {
    case Source::Gbk:
      return false;
    case Source::Utf8:
      return length > 1 || p[0] < 0x80;
    case Source::Utf16: {
      if (length == 4) return true;
      unsigned unit = p[0] | (p[1] << 8);
      return length == 2 && (unit < 0xD800 || unit >= 0xE000);
    }
  }
  return false;
}

const char* kindText(TextConversionError::Kind kind) {
  switch (kind) {
    case TextConversionError::Kind::Invalid:
      return "invalid";
    case TextConversionError::Kind::Truncated:
      return "truncated";
    case TextConversionError::Kind::Unrepresentable:
      return "unrepresentable";
  }
  return "";
}

class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {
    if (handle_ == reinterpret_cast<iconv_t>(-1))
      throw std::system_error(errno, std::generic_category(),
                              std::string("iconv cannot convert ") + from + " to " + to);
  }
  ~Converter() { iconv_close(handle_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts `input`; `replacement` is in the target encoding. `unitSize` scales error offsets.
  // `pairs` decodes a two-byte code the main conversion refuses.
  std::string run(std::string_view input, Source source, TextErrorMode mode,
                  std::string_view replacement, size_t unitSize, Converter* pairs = nullptr) {
    // Resets the descriptor's shift state, which a previous call on this thread may have left.
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    // Starts at twice the input plus 16 bytes; E2BIG then triples it, since grow is asked for the
    // whole current size: 10 input bytes give 36, then 108.
    out.resize(input.size() * 2 + 16);
    size_t used = 0;
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    auto grow = [&](size_t extra) {
      if (out.size() - used < extra) out.resize(out.size() * 2 + extra);
    };
    while (inLeft > 0) {
      char* dst = out.data() + used;
      size_t dstLeft = out.size() - used;
      size_t rc = iconv(handle_, &in, &inLeft, &dst, &dstLeft);
      used = static_cast<size_t>(dst - out.data());
      // Anything but -1 means iconv took all the input.
      if (rc != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) {
        grow(out.size());
        continue;
      }
      // In source units, so UTF-16 errors count code units, not bytes.
      const size_t offset = static_cast<size_t>(in - input.data()) / unitSize;
      TextConversionError::Kind kind;
      size_t skip;
      if (errno == EINVAL) {
        kind = TextConversionError::Kind::Truncated;
        // Input that ends inside a character: the rest is dropped after one replacement.
        skip = inLeft;
      } else if (errno == EILSEQ) {
        // A GBK lead and trail byte pair is offered to the GB18030 converter; its output goes in
        // unreplaced and the pair is not reported.
        if (pairs && inLeft >= 2 && isTwoByteCode(reinterpret_cast<const unsigned char*>(in))) {
          const std::string pair = pairs->convertWhole(std::string_view(in, 2));
          if (!pair.empty()) {
            grow(pair.size());
            std::memcpy(out.data() + used, pair.data(), pair.size());
            used += pair.size();
            in += 2;
            inLeft -= 2;
            iconv(handle_, nullptr, nullptr, nullptr, nullptr);
            continue;
          }
        }
        skip = badUnitLength(source, reinterpret_cast<const unsigned char*>(in), inLeft);
        kind = isWellFormed(source, reinterpret_cast<const unsigned char*>(in), skip)
                   ? TextConversionError::Kind::Unrepresentable
                   : TextConversionError::Kind::Invalid;
      } else {
        throw std::system_error(errno, std::generic_category(), "iconv");
      }
      if (mode == TextErrorMode::Strict)
        throw TextConversionError(
            kind, offset,
            std::string(kindText(kind)) + " text at offset " + std::to_string(offset));
      grow(replacement.size());
      std::memcpy(out.data() + used, replacement.data(), replacement.size());
      used += replacement.size();
      in += skip;
      inLeft -= skip;
      // Resets state after each skip so the next unit starts fresh.
      iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(used);
    return out;
  }

 private:
  // GBK's two-byte range: lead 0x81 to 0xFE, trail 0x40 to 0xFE except 0x7F.
  static bool isTwoByteCode(const unsigned char* p) {
    return p[0] >= 0x81 && p[0] <= 0xFE && p[1] >= 0x40 && p[1] <= 0xFE && p[1] != 0x7F;
  }

  // The whole of `input` converted, or empty when any of it cannot be.
  std::string convertWhole(std::string_view input) {
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    // Four output bytes per input byte plus 8 leaves room for a single pair's conversion; a short
    // buffer also returns empty.
    std::string out(input.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    if (iconv(handle_, &in, &inLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || inLeft)
      return {};
    out.resize(out.size() - dstLeft);
    return out;
  }

  iconv_t handle_;
};

// One converter per direction and thread: iconv descriptors carry state and are not shared.
Converter& converter(const char* to, const char* from) {
  // Built on a thread's first call; if iconv lacks any of the eight conversions, that first call
  // throws.
  thread_local Converter gbkUtf8(kUtf8, kGbk), gbkUtf16(kUtf16, kGbk), utf8Gbk(kGbk, kUtf8),
      utf16Gbk(kGbk, kUtf16), utf8Utf16(kUtf16, kUtf8), utf16Utf8(kUtf8, kUtf16),
      gb18030Utf8(kUtf8, kGb18030), gb18030Utf16(kUtf16, kGb18030);
  // Compares pointers, so only the constants above select a converter; any other `from` lands on
  // the UTF-16 pair.
  if (from == kGb18030) return to == kUtf8 ? gb18030Utf8 : gb18030Utf16;
  if (from == kGbk) return to == kUtf8 ? gbkUtf8 : gbkUtf16;
  if (from == kUtf8) return to == kGbk ? utf8Gbk : utf8Utf16;
  return to == kGbk ? utf16Gbk : utf16Utf8;
}

const std::string kUtf8Replacement = "\xEF\xBF\xBD";
const std::string kUtf16Replacement("\xFD\xFF", 2);

std::u16string toU16(const std::string& bytes) {
  // Reads little-endian pairs; an odd final byte is dropped.
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return text;
}

std::string fromU16(std::u16string_view text) {
  // Low byte first, to match UTF-16LE.
  std::string bytes(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return bytes;
}

}  // namespace

std::string gbkToUtf8(std::string_view gbk, TextErrorMode mode) {
  // Offsets in errors count bytes of the GBK input.
  return converter(kUtf8, kGbk)
      .run(gbk, Source::Gbk, mode, kUtf8Replacement, 1, &converter(kUtf8, kGb18030));
}

std::u16string gbkToUtf16(std::string_view gbk, TextErrorMode mode) {
  return toU16(
      converter(kUtf16, kGbk)
          .run(gbk, Source::Gbk, mode, kUtf16Replacement, 1, &converter(kUtf16, kGb18030)));
}

std::string utf8ToGbk(std::string_view utf8, TextErrorMode mode) {
  // No pairs converter: a character GBK lacks becomes '?' or throws Unrepresentable in Strict
  // mode.
  return converter(kGbk, kUtf8).run(utf8, Source::Utf8, mode, "?", 1);
}

std::string utf16ToGbk(std::u16string_view utf16, TextErrorMode mode) {
  // Unit size 2 turns byte offsets into code-unit offsets.
  return converter(kGbk, kUtf16).run(fromU16(utf16), Source::Utf16, mode, "?", 2);
}

std::u16string utf8ToUtf16(std::string_view utf8, TextErrorMode mode) {
  return toU16(converter(kUtf16, kUtf8).run(utf8, Source::Utf8, mode, kUtf16Replacement, 1));
}

std::string utf16ToUtf8(std::u16string_view utf16, TextErrorMode mode) {
  return converter(kUtf8, kUtf16).run(fromU16(utf16), Source::Utf16, mode, kUtf8Replacement, 2);
}

}  // namespace velmora::platform
