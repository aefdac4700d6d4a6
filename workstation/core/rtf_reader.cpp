#include "workstation/core/rtf_reader.h"

#include <iconv.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <map>
#include <string>

namespace velmora::workstation {

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr int kMaxFallbackCount = 16;  // \ucN beyond this is taken as damage
constexpr size_t kMaxDepth = 4096;     // deeper groups share the state of the deepest one
constexpr int kSymbolCodePage = 42;    // the Symbol font's own encoding
constexpr int kGb18030CodePage = 54936;

// Unicode of the Symbol font's codes 0x20..0xFF (0: a code the font leaves empty).
constexpr char16_t kSymbolChars[224] = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B,
    0x002C, 0x2212, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7,
    0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B,
    0x2234, 0x005D, 0x22A5, 0x005F, 0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3,
    0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3,
    0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0x20AC, 0x03D2, 0x2032, 0x2264,
    0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193,
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248,
    0x2026, 0x23D0, 0x23AF, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229,
    0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209, 0x2220, 0x2207, 0x00AE, 0x00A9,
    0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3,
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3,
    0x23A7, 0x23A8, 0x23A9, 0x23AA, 0,      0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F,
    0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0};

// A Symbol font code 0x20..0xFF as Unicode, U+FFFD for a code the font leaves empty; a control
// code below 0x20 as it is.
char16_t symbolCode(unsigned code) {
  if (code < 0x20 || code > 0xFF) return static_cast<char16_t>(code);
  const char16_t mapped = kSymbolChars[code - 0x20];
  return mapped ? mapped : kReplacement;
}

// A character in the private-use range F020..F0FF that Word and LibreOffice write for a Symbol
// font code, as Unicode when the code has a character; other characters as they are.
char16_t symbolCharacter(char16_t c) {
  if (c < 0xF020 || c > 0xF0FF) return c;
  const char16_t mapped = kSymbolChars[c - 0xF020];
  return mapped ? mapped : c;
}

// The Windows code page of a font character set; 0 when the set names none (default, symbol).
int codePageOfCharset(long charset) {
  switch (charset) {
    case 0:
      return 1252;
    case 2:
      return kSymbolCodePage;
    case 77:
      return 10000;
    case 128:
      return 932;
    case 129:
      return 949;
    case 134:
      return 936;
    case 136:
      return 950;
    case 161:
      return 1253;
    case 162:
      return 1254;
    case 163:
      return 1258;
    case 177:
      return 1255;
    case 178:
      return 1256;
    case 186:
      return 1257;
    case 204:
      return 1251;
    case 222:
      return 874;
    case 238:
      return 1250;
    case 255:
      return 437;
    default:
      return 0;
  }
}

std::string iconvName(int codePage) {
  switch (codePage) {
    case 10000:
      return "MACINTOSH";
    case 949:
      return "UHC";
    case 950:
      return "BIG5";
    case 65001:
      return "UTF-8";
    case kGb18030CodePage:
      return "GB18030";
    default:
      return "CP" + std::to_string(codePage);
  }
}

// Lead bytes of the double-byte code pages; a lead byte takes the next byte as its trail.
bool isLeadByte(int codePage, unsigned char b) {
  switch (codePage) {
    case 932:
      return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950:
      return b >= 0x81 && b <= 0xFE;
    default:
      return false;
  }
}

// One decoder per code page and thread (iconv descriptors carry state); CP1252 for a code page
// iconv does not know.
iconv_t decoderFor(int codePage) {
  struct Decoders {
    std::map<int, iconv_t> open;
    ~Decoders() {
      for (const auto& [cp, cd] : open)
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
  };
  thread_local Decoders decoders;
  auto [it, added] = decoders.open.try_emplace(codePage, reinterpret_cast<iconv_t>(-1));
  if (added) {
    it->second = iconv_open("UTF-16LE", iconvName(codePage).c_str());
    if (it->second == reinterpret_cast<iconv_t>(-1)) it->second = iconv_open("UTF-16LE", "CP1252");
  }
  return it->second;
}

// Bytes of a single- or double-byte code page to UTF-16. What cannot be decoded becomes U+FFFD:
// a lead byte together with the byte it takes as its trail (an ASCII trail stays text), or one
// other byte; so a broken character never takes the next character's byte.
std::u16string decodeCodePage(const std::string& bytes, int codePage) {
  std::u16string out;
  if (codePage == kSymbolCodePage) {
    for (unsigned char b : bytes) out += symbolCode(b);
    return out;
  }
  iconv_t cd = decoderFor(codePage);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (unsigned char b : bytes) out += b < 0x80 ? static_cast<char16_t>(b) : kReplacement;
    return out;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(bytes.data());
  size_t srcLeft = bytes.size();
  std::string buffer(bytes.size() * 4 + 8, '\0');
  // Converts into the buffer and appends what came out; without input it hands over what the
  // decoder holds back (CP1258 waits for a combining mark) and resets it.
  auto convert = [&](char** in, size_t* inLeft) {
    char* dst = buffer.data();
    size_t dstLeft = buffer.size();
    const size_t r = iconv(cd, in, inLeft, &dst, &dstLeft);
    const int error = errno;
    for (const char* p = buffer.data(); p + 1 < dst; p += 2)
      out += static_cast<char16_t>(static_cast<unsigned char>(p[0]) |
                                   static_cast<unsigned char>(p[1]) << 8);
    errno = error;
    return r;
  };
  while (srcLeft > 0) {
    if (convert(&src, &srcLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    if (errno != EILSEQ && errno != EINVAL) break;
    convert(nullptr, nullptr);
    if (codePage == 936 && srcLeft >= 2) {
      // Codes Windows maps and glibc's CP936 lacks: read as GB18030 two-byte codes.
      const unsigned char lead = static_cast<unsigned char>(src[0]);
      const unsigned char trail = static_cast<unsigned char>(src[1]);
      if (lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F) {
        const std::u16string two = decodeCodePage(std::string(src, 2), kGb18030CodePage);
        if (two.size() == 1 && two[0] != kReplacement) {
          out += two;
          src += 2;
          srcLeft -= 2;
          iconv(cd, nullptr, nullptr, nullptr, nullptr);
          continue;
        }
      }
    }
    out += kReplacement;
    const bool pair = srcLeft >= 2 && isLeadByte(codePage, static_cast<unsigned char>(src[0])) &&
                      static_cast<unsigned char>(src[1]) >= 0x80;
    src += pair ? 2 : 1;
    srcLeft -= pair ? 2 : 1;
  }
  convert(nullptr, nullptr);
  return out;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 with pairs joined; a surrogate without its partner becomes U+FFFD. Control characters
// other than tab (from \uN or \'xx) are no text and are dropped: line breaks come from \par only.
// `shifts` holds each unit's raise; the raised and lowered stretches go to `spans`.
std::string toUtf8(const std::u16string& s, const std::basic_string<signed char>& shifts,
                   std::vector<RtfShift>* spans) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t u = symbolCharacter(s[i]);
    if (u < 0x20 && u != '\t') continue;
    const int shift = i < shifts.size() ? shifts[i] : 0;
    if (shift) {
      if (spans->empty() || spans->back().end != out.size() || spans->back().shift != shift)
        spans->push_back({out.size(), out.size(), shift});
    }
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      appendUtf8(out, kReplacement);
    } else {
      appendUtf8(out, u);
    }
    if (shift) spans->back().end = out.size();
  }
  return out;
}

// The character kinds of Word's associated fonts: \loch, \hich and \dbch runs.
enum CharKind { kNoKind = -1, kLow = 0, kHigh = 1, kDouble = 2 };

// One state per group.
struct GroupState {
  bool skip = false;
  int uc = 1;
  int font = -1;
  int kind = kNoKind;                        // the last of \loch, \hich, \dbch
  std::array<int, 3> kindFonts{-1, -1, -1};  // their fonts: \af or \f after the kind word
  bool kindWordLast = false;                 // no \rtlch or \ltrch since the kind word
  bool upr = false;        // an \upr group: its \ud group holds the text, the other its ANSI copy
  bool outerSkip = false;  // an \upr group's skip before it
  int shift = 0;           // 1 raised, -1 lowered
  bool hidden = false;     // \v: hidden text, never shown nor printed
};

// True when `in` is well-formed UTF-8 holding at least one non-ASCII character.
bool isUnicodeText(std::string_view in) {
  bool wide = false;
  for (size_t i = 0; i < in.size();) {
    const unsigned char b = static_cast<unsigned char>(in[i]);
    const size_t n = b < 0x80                ? 1
                     : b >= 0xC2 && b < 0xE0 ? 2
                     : b >= 0xE0 && b < 0xF0 ? 3
                     : b >= 0xF0 && b < 0xF5 ? 4
                                             : 0;
    if (!n || i + n > in.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(in[i + k]) & 0xC0) != 0x80) return false;
    wide = wide || n > 1;
    i += n;
  }
  return wide;
}

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in), unicode_(isUnicodeText(in)) {}

  RtfContent read() {
    std::vector<GroupState> stack{GroupState{}};
    size_t pendingSkip = 0;  // fallback characters still to skip after \uN
    bool atGroupStart = false;
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (c == '{') {
        flushBytes();
        if (stack.size() < kMaxDepth)
          stack.push_back(stack.back());
        else
          ++excessDepth_;
        shift_ = stack.back().shift;
        hidden_ = stack.back().hidden;
        ++pos_;
        atGroupStart = true;
        pendingSkip = 0;
        continue;
      }
      if (c == '}') {
        flushBytes();
        if (excessDepth_)
          --excessDepth_;
        else if (stack.size() > 1)
          stack.pop_back();
        if (fontTableDepth_ && stack.size() < fontTableDepth_) fontTableDepth_ = 0;
        shift_ = stack.back().shift;
        hidden_ = stack.back().hidden;
        ++pos_;
        atGroupStart = false;
        pendingSkip = 0;
        continue;
      }
      if (c == '\r' || c == '\n') {
        ++pos_;
        continue;
      }
      const bool firstInGroup = atGroupStart;
      const bool afterStar = destinationNext_;  // {\* then this word
      atGroupStart = false;
      destinationNext_ = false;
      GroupState& state = stack.back();
      if (c != '\\') {
        // A literal 8-bit byte: part of a Unicode character when the text is Unicode already,
        // else a byte of the run's code page.
        const unsigned char b = static_cast<unsigned char>(c);
        const size_t length = !unicode_ || b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        const std::string_view unit = in_.substr(pos_, length);
        pos_ += unit.size();
        if (pendingSkip) {
          --pendingSkip;
          continue;
        }
        if (state.skip) continue;
        if (b < 0x80)
          addCharacter(c, state);
        else if (!unicode_)
          addByte(c, state);
        else
          appendUtf8Unit(unit);
        continue;
      }
      // A control symbol or word.
      ++pos_;
      if (pos_ >= in_.size()) break;
      const char n = in_[pos_];
      if (n == '\'') {
        if (pos_ + 2 < in_.size() && std::isxdigit(static_cast<unsigned char>(in_[pos_ + 1])) &&
            std::isxdigit(static_cast<unsigned char>(in_[pos_ + 2]))) {
          const unsigned value =
              static_cast<unsigned>(std::stoul(std::string(in_.substr(pos_ + 1, 2)), nullptr, 16));
          pos_ += 3;
          if (pendingSkip) {
            --pendingSkip;
            continue;
          }
          if (!state.skip) addByte(static_cast<char>(value), state);
        } else {
          ++pos_;
        }
        continue;
      }
      if (!std::isalpha(static_cast<unsigned char>(n))) {
        ++pos_;
        if (pendingSkip) {
          --pendingSkip;
          continue;
        }
        if (n == '*') {
          state.skip = true;
          destinationNext_ = firstInGroup;
        } else if (!state.skip) {
          if (n == '\\' || n == '{' || n == '}') {
            addCharacter(n, state);
          } else if (n == '~') {
            append(0xA0);
          } else if (n == '\r' || n == '\n') {
            newParagraph();
          } else if (n == '_') {
            append(u'-');
          }
        }
        continue;
      }
      std::string word;
      while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_])) &&
             word.size() < 32)
        word += in_[pos_++];
      bool hasParam = false;
      long param = 0;
      if (pos_ < in_.size() &&
          (in_[pos_] == '-' || std::isdigit(static_cast<unsigned char>(in_[pos_])))) {
        const size_t start = pos_++;
        while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_]))) ++pos_;
        try {
          param = std::stol(std::string(in_.substr(start, pos_ - start)));
          hasParam = true;
        } catch (const std::exception&) {
          param = 0;  // out of range: a damaged word, taken without its parameter
        }
      }
      if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
      if (word == "bin") {
        // Raw bytes follow: never text, never markup.
        const size_t count = hasParam && param > 0 ? static_cast<size_t>(param) : 0;
        pos_ += std::min(count, in_.size() - pos_);
        continue;
      }
      if (pendingSkip && word != "u") {
        --pendingSkip;
        continue;
      }
      controlWord(stack, word, hasParam, param, firstInGroup || afterStar, pendingSkip);
    }
    flushBytes();
    takeHeldParagraph();
    // The last paragraph mark closes the text; only text after it opens one more paragraph.
    if (!text_.empty()) newParagraph();
    RtfContent result;
    result.paragraphs = std::move(paragraphs_);
    result.shifts = std::move(shifts_);
    result.fontSizePt = fontSize_;
    return result;
  }

 private:
  void controlWord(std::vector<GroupState>& stack, const std::string& word, bool hasParam,
                   long param, bool firstInGroup, size_t& pendingSkip) {
    GroupState& state = stack.back();
    static const char* const kSkipped[] = {"fonttbl",      "colortbl",  "stylesheet",
                                           "info",         "pict",      "object",
                                           "header",       "footer",    "headerl",
                                           "headerr",      "footerl",   "footerr",
                                           "xmlnstbl",     "listtable", "listoverridetable",
                                           "rsidtbl",      "generator", "themedata",
                                           "latentstyles", "datastore", "colorschememapping",
                                           "nonesttables", "headerf",   "footerf",
                                           "footnote"};
    if (firstInGroup) {
      for (const char* skipped : kSkipped)
        if (word == skipped) {
          state.skip = true;
          if (word == "fonttbl") fontTableDepth_ = stack.size();
          return;
        }
      // A nested row's properties end the row with \nestrow: read, though marked ignorable.
      if (word == "nesttableprops" && stack.size() > 1) state.skip = stack[stack.size() - 2].skip;
      if (word == "upr") {
        state.outerSkip = state.skip;
        state.upr = true;
        state.skip = true;
        return;
      }
      if (word == "ud" && stack.size() > 1 && stack[stack.size() - 2].upr) {
        state.skip = stack[stack.size() - 2].outerSkip;
        state.upr = false;
        return;
      }
    }
    if (word == "pict") {
      state.skip = true;  // picture data wherever the group starts
      return;
    }
    if (word == "ansicpg" && hasParam) {
      if (param > 0 && param < 100000) codePage_ = static_cast<int>(param);
      return;
    }
    if (word == "deff" && hasParam) {
      defaultFont_ = static_cast<int>(param);
      return;
    }
    if (word == "f" && hasParam) {
      if (fontTableDepth_ && stack.size() > fontTableDepth_) {
        definingFont_ = static_cast<int>(param);
        fontCodePages_.emplace(definingFont_, 0);
      } else {
        flushBytes();
        state.font = static_cast<int>(param);
        if (state.kindWordLast) state.kindFonts[static_cast<size_t>(state.kind)] = state.font;
      }
      return;
    }
    if (fontTableDepth_ && stack.size() > fontTableDepth_ && definingFont_ >= 0) {
      int& cp = fontCodePages_[definingFont_];
      if (word == "fcharset" && hasParam) {
        if (!cp) cp = codePageOfCharset(param);  // the first wins
      } else if (word == "cpg" && hasParam && param > 0 && param < 100000) {
        cp = static_cast<int>(param);
      }
      return;
    }
    if (state.skip) return;
    if ((word == "par" || word == "line") && hidden_) {
      // A hidden paragraph mark joins its paragraph to the next, as when hidden text is not shown.
      flushBytes();
    } else if (word == "par") {
      // Held until text follows: a \par with nothing after it before \cell or \row ends the
      // cell, not a line.
      flushBytes();
      takeHeldParagraph();
      parHeld_ = true;
    } else if (word == "line" || word == "sect" || word == "page") {
      newParagraph();
    } else if (word == "cell" || word == "nestcell") {
      flushBytes();
      parHeld_ = false;
      addText(u"\t", true);
      cellEnd_ = text_.size();
    } else if (word == "row" || word == "nestrow") {
      // The row ends its line; its last cell's separator goes.
      flushBytes();
      parHeld_ = false;
      if (cellEnd_ == text_.size() && !text_.empty()) text_.pop_back();
      newParagraph();
    } else if (word == "plain") {
      // Character formatting back to the document's: the default font, no associated fonts.
      flushBytes();
      state.font = -1;
      state.kind = kNoKind;
      state.kindFonts = {-1, -1, -1};
      state.kindWordLast = false;
      setShift(state, 0);
      state.hidden = hidden_ = false;
    } else if (word == "v") {
      flushBytes();
      state.hidden = hidden_ = !hasParam || param != 0;
    } else if (word == "super" || word == "sub" || word == "nosupersub") {
      setShift(state, word == "super" ? 1 : word == "sub" ? -1 : 0);
    } else if ((word == "up" || word == "dn") && hasParam) {
      setShift(state, param == 0 ? 0 : word == "up" ? 1 : -1);
    } else if (word == "chftn") {
      for (char digit : std::to_string(++footnotes_)) append(static_cast<char16_t>(digit));
    } else if (word == "loch" || word == "hich" || word == "dbch") {
      flushBytes();
      state.kind = word == "loch" ? kLow : word == "hich" ? kHigh : kDouble;
      state.kindWordLast = true;
    } else if (word == "rtlch" || word == "ltrch") {
      state.kindWordLast = false;  // an \af now names the font of right-to-left runs
    } else if (word == "af" && hasParam) {
      flushBytes();
      if (state.kindWordLast)
        state.kindFonts[static_cast<size_t>(state.kind)] = static_cast<int>(param);
    } else if (word == "tab") {
      append(u'\t');
    } else if (word == "uc" && hasParam) {
      if (param >= 0 && param <= kMaxFallbackCount) state.uc = static_cast<int>(param);
    } else if (word == "u" && hasParam) {
      const long unit = param < 0 ? param + 65536 : param;
      // In a Symbol font run its private-use codes are the font's codes, empty ones included.
      if (unit >= 0xF020 && unit <= 0xF0FF && codePageFor(state) == kSymbolCodePage)
        append(symbolCode(static_cast<unsigned>(unit - 0xF000)));
      else if (unit > 0 && unit <= 0xFFFF)
        append(static_cast<char16_t>(unit));
      pendingSkip = static_cast<size_t>(state.uc);
    } else if (word == "fs" && hasParam) {
      if (!fontSize_ && param > 0 && param < 3276) fontSize_ = static_cast<int>(param / 2);
    } else if (word == "emdash") {
      append(0x2014);
    } else if (word == "endash") {
      append(0x2013);
    } else if (word == "lquote") {
      append(0x2018);
    } else if (word == "rquote") {
      append(0x2019);
    } else if (word == "ldblquote") {
      append(0x201C);
    } else if (word == "rdblquote") {
      append(0x201D);
    } else if (word == "bullet") {
      append(0x2022);
    }
  }

  // The font of a \loch, \hich or \dbch run when the font table has it, else the run's font
  // (\deff after \plain); the document's code page for a font without one of its own.
  int codePageFor(const GroupState& state) const {
    auto it = fontCodePages_.end();
    if (state.kind != kNoKind)
      it = fontCodePages_.find(state.kindFonts[static_cast<size_t>(state.kind)]);
    if (it == fontCodePages_.end())
      it = fontCodePages_.find(state.font >= 0 ? state.font : defaultFont_);
    return it != fontCodePages_.end() && it->second ? it->second : codePage_;
  }

  void addByte(char b, const GroupState& state) {
    const int cp = codePageFor(state);
    if (!bytes_.empty() && cp != bytesCodePage_) flushBytes();
    bytesCodePage_ = cp;
    bytes_ += b;
    leadPending_ = !leadPending_ && isLeadByte(cp, static_cast<unsigned char>(b));
  }

  // A literal character, or an ASCII trail byte after its lead byte; in a symbol font a byte
  // of that font, as its escape is.
  void addCharacter(char c, const GroupState& state) {
    const int cp = codePageFor(state);
    if (cp == kSymbolCodePage ||
        (leadPending_ && static_cast<unsigned char>(c) < 0x80 && cp == bytesCodePage_)) {
      addByte(c, state);
    } else {
      append(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
  }

  void append(char16_t c) {
    flushBytes();
    addText(std::u16string(1, c));
  }

  // One UTF-8 character of a text that is Unicode already.
  void appendUtf8Unit(std::string_view unit) {
    const unsigned char b = static_cast<unsigned char>(unit[0]);
    char32_t c = b < 0xE0 ? b & 0x1F : b < 0xF0 ? b & 0x0F : b & 0x07;
    for (size_t k = 1; k < unit.size(); ++k)
      c = c << 6 | (static_cast<unsigned char>(unit[k]) & 0x3F);
    flushBytes();
    if (c >= 0x10000) {
      addText({static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
               static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))});
    } else {
      addText(std::u16string(1, static_cast<char16_t>(c)));
    }
  }

  // Hidden text is left out; a table's cell ends are kept (`structure`) so its rows stay whole.
  void addText(const std::u16string& text, bool structure = false) {
    if (hidden_ && !structure) return;
    takeHeldParagraph();
    text_ += text;
    textShift_.append(text.size(), static_cast<signed char>(shift_));
  }

  // Raise or lower what follows; bytes read so far keep the raise they were read under.
  void setShift(GroupState& state, int shift) {
    flushBytes();
    state.shift = shift;
    shift_ = shift;
  }

  void takeHeldParagraph() {
    if (!parHeld_) return;
    parHeld_ = false;
    newParagraph();
  }

  void newParagraph() {
    flushBytes();
    takeHeldParagraph();
    shifts_.emplace_back();
    paragraphs_.push_back(toUtf8(text_, textShift_, &shifts_.back()));
    text_.clear();
    textShift_.clear();
    cellEnd_ = std::u16string::npos;
  }

  void flushBytes() {
    leadPending_ = false;
    if (bytes_.empty()) return;
    const std::string bytes = std::move(bytes_);
    bytes_.clear();
    addText(decodeCodePage(bytes, bytesCodePage_));
  }

  std::string_view in_;
  size_t pos_ = 0;
  size_t excessDepth_ = 0;  // groups opened beyond kMaxDepth
  const bool unicode_;      // the input is UTF-8 text: non-ASCII characters are taken as they are
  std::u16string text_;
  std::basic_string<signed char> textShift_;  // the raise of each unit of text_
  std::vector<std::string> paragraphs_;
  std::vector<std::vector<RtfShift>> shifts_;
  int shift_ = 0;         // the raise of the current group
  bool hidden_ = false;   // the current group's text is hidden
  bool parHeld_ = false;  // a \par waiting for text to follow
  int footnotes_ = 0;     // reference marks so far
  std::string bytes_;
  int bytesCodePage_ = 1252;
  int codePage_ = 1252;
  int defaultFont_ = -1;
  int fontSize_ = 0;
  size_t fontTableDepth_ = 0;
  int definingFont_ = -1;
  std::map<int, int> fontCodePages_;       // fonts of the table, 0: no code page of their own
  bool leadPending_ = false;               // the last byte is a lead byte awaiting its trail
  bool destinationNext_ = false;           // the next word names a group marked ignorable by \*
  size_t cellEnd_ = std::u16string::npos;  // the text's end after the last \cell
};

}  // namespace

std::string RtfContent::plainText() const {
  std::string out;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    if (i) out += '\n';
    out += paragraphs[i];
  }
  return out;
}

bool isRtfText(std::string_view data) {
  const size_t i = data.find_first_not_of(" \t\r\n");
  return i != std::string_view::npos && data.substr(i, 5) == "{\\rtf";
}

RtfContent readRtfContent(std::string_view rtf) { return Reader(rtf).read(); }

std::string storedTextPlain(std::string_view stored) {
  if (!isRtfText(stored)) return std::string(stored);
  std::string out = readRtfContent(stored).plainText();
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace velmora::workstation
