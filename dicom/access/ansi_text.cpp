/*
 * Converts between GBK text (iconv's CP936) and UTF-16LE with iconv, replacing what cannot be
 * converted instead of failing. An input that fails to decode yields U+FFFD and one skipped byte;
 * an unencodable unit or surrogate pair yields '?'. Each direction keeps one conversion descriptor
 * per thread, and both loops hand the remaining input to Converter::run until none is left,
 * resuming just past the offending input.
 */
#include "dicom/access/ansi_text.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace velmora::dicom {
namespace {

// The char16_t output is filled by copying UTF-16LE bytes, which matches char16_t only on a
// little-endian machine.
static_assert(std::endian::native == std::endian::little, "UTF-16LE is read as char16_t");

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts one run; on an invalid or incomplete sequence stops and reports how far it got.
  // Returns the bytes written into `out`, sets `in`/`inLeft` past what was consumed.
  size_t run(const char*& in, size_t& inLeft, char* out, size_t outSize, bool& bad) {
    // Resets the descriptor's shift state so that a previous run, stopped mid-sequence, does not
    // carry over into this one.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    char* dst = out;
    size_t dstLeft = outSize;
    bad = false;
    // Only an invalid or incomplete sequence counts as bad and makes the caller skip input; any
    // other failure leaves bad false.
    if (iconv(cd_, &src, &inLeft, &dst, &dstLeft) == static_cast<size_t>(-1))
      bad = errno == EILSEQ || errno == EINVAL;
    in = src;
    return outSize - dstLeft;
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::u16string ansiToWide(std::string_view ansi) {
  thread_local Converter conv("UTF-16LE", "CP936");
  std::u16string out;
  out.reserve(ansi.size());
  const char* in = ansi.data();
  size_t left = ansi.size();
  std::string buf;
  while (left > 0) {
    // Two output bytes per input byte, plus slack, leave room for one UTF-16 unit per GBK byte.
    buf.resize(left * 2 + 4);
    bool bad = false;
    size_t written = conv.run(in, left, buf.data(), buf.size(), bad);
    size_t units = written / 2;
    size_t at = out.size();
    out.resize(at + units);
    std::memcpy(out.data() + at, buf.data(), units * 2);
    if (bad) {
      out.push_back(u'\uFFFD');
      ++in;
      --left;
    }
  }
  return out;
}

std::string wideToAnsi(std::u16string_view wide) {
  thread_local Converter conv("CP936", "UTF-16LE");
  std::string out;
  out.reserve(wide.size());
  const char* in = reinterpret_cast<const char*>(wide.data());
  size_t left = wide.size() * 2;
  std::string buf;
  while (left > 0) {
    buf.resize(left * 2 + 4);
    bool bad = false;
    size_t written = conv.run(in, left, buf.data(), buf.size(), bad);
    out.append(buf.data(), written);
    if (bad) {
      out.push_back('?');
      // Skip the offending unit, or the whole surrogate pair it starts.
      size_t skip = 2;
      char16_t unit;
      std::memcpy(&unit, in, 2);
      if (unit >= 0xD800 && unit <= 0xDBFF && left >= 4) {
        char16_t next;
        std::memcpy(&next, in + 2, 2);
        if (next >= 0xDC00 && next <= 0xDFFF) skip = 4;
      }
      skip = std::min(skip, left);
      in += skip;
      left -= skip;
    }
  }
  return out;
}

}  // namespace velmora::dicom
