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

// The Windows code page of a font character set; 0 when the set names none (default, symbol).
int codePageOfCharset(long charset) {
  switch (charset) {
    case 0:
    case 2:  // symbol fonts: their bullets and signs read as the Western bytes they are
      return 1252;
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
std::string toUtf8(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t u = s[i];
    if (u < 0x20 && u != '\t') continue;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      appendUtf8(out, kReplacement);
    } else {
      appendUtf8(out, u);
    }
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
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}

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
        ++pos_;
        if (pendingSkip) {
          --pendingSkip;
          continue;
        }
        if (!state.skip) addCharacter(c, state);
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
    RtfContent result;
    result.paragraphs = std::move(paragraphs_);
    // The last paragraph mark closes the text; only text after it opens one more paragraph.
    if (!text_.empty()) result.paragraphs.push_back(toUtf8(text_));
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
                                           "nonesttables", "headerf",   "footerf"};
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
    if (word == "par" || word == "line" || word == "sect" || word == "page") {
      newParagraph();
    } else if (word == "cell" || word == "nestcell") {
      append(u'\t');
      cellEnd_ = text_.size();
    } else if (word == "row" || word == "nestrow") {
      // The row ends its line; its last cell's separator goes.
      flushBytes();
      if (cellEnd_ == text_.size() && !text_.empty()) text_.pop_back();
      newParagraph();
    } else if (word == "plain") {
      // Character formatting back to the document's: the default font, no associated fonts.
      flushBytes();
      state.font = -1;
      state.kind = kNoKind;
      state.kindFonts = {-1, -1, -1};
      state.kindWordLast = false;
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
      if (unit > 0 && unit <= 0xFFFF) append(static_cast<char16_t>(unit));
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

  // A literal character, or an ASCII trail byte after its lead byte.
  void addCharacter(char c, const GroupState& state) {
    if (leadPending_ && static_cast<unsigned char>(c) < 0x80 &&
        codePageFor(state) == bytesCodePage_) {
      addByte(c, state);
    } else {
      append(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
  }

  void append(char16_t c) {
    flushBytes();
    text_ += c;
  }

  void newParagraph() {
    flushBytes();
    paragraphs_.push_back(toUtf8(text_));
    text_.clear();
    cellEnd_ = std::u16string::npos;
  }

  void flushBytes() {
    leadPending_ = false;
    if (bytes_.empty()) return;
    text_ += decodeCodePage(bytes_, bytesCodePage_);
    bytes_.clear();
  }

  std::string_view in_;
  size_t pos_ = 0;
  size_t excessDepth_ = 0;  // groups opened beyond kMaxDepth
  std::u16string text_;
  std::vector<std::string> paragraphs_;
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
