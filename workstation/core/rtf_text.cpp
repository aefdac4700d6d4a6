#include "workstation/core/rtf_text.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "core/gbk_text.h"

namespace velmora::workstation {

namespace {

using platform::TextErrorMode;

void appendEscaped(std::string& out, const QString& paragraph) {
  for (qsizetype i = 0; i < paragraph.size(); ++i) {
    const char32_t c = paragraph.at(i).unicode();
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\t') {
      out += "\\tab ";
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      continue;  // other control characters have no place in a report text
    } else {
      // Surrogate pairs travel as two \u words, as rich edit writes them.
      const bool pair = paragraph.at(i).isHighSurrogate() && i + 1 < paragraph.size();
      const QString unit = pair ? paragraph.mid(i, 2) : QString(paragraph.at(i));
      std::string gbk;
      try {
        gbk = platform::utf16ToGbk(unit.toStdU16String(), TextErrorMode::Strict);
      } catch (const std::exception&) {
        gbk.clear();
      }
      if (!gbk.empty()) {
        char hex[8];
        for (unsigned char b : gbk) {
          std::snprintf(hex, sizeof hex, "\\'%02x", b);
          out += hex;
        }
      } else {
        for (QChar u : unit) out += "\\u" + std::to_string(static_cast<int16_t>(u.unicode())) + "?";
      }
      if (pair) ++i;
    }
  }
}

// One state per group.
struct GroupState {
  bool skip = false;
  int uc = 1;
  int font = -1;
};

class RtfReader {
 public:
  explicit RtfReader(const std::string& in) : in_(in) {}

  RtfText read() {
    std::vector<GroupState> stack{GroupState{}};
    size_t pendingSkip = 0;  // fallback characters still to skip after \uN
    bool atGroupStart = false;
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (c == '{') {
        flushBytes(stack.back());
        stack.push_back(stack.back());
        ++pos_;
        atGroupStart = true;
        pendingSkip = 0;
        continue;
      }
      if (c == '}') {
        flushBytes(stack.back());
        if (stack.size() > 1) stack.pop_back();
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
      atGroupStart = false;
      GroupState& state = stack.back();
      if (c != '\\') {
        ++pos_;
        if (pendingSkip) {
          --pendingSkip;
          continue;
        }
        if (!state.skip) {
          flushBytes(state);
          text_ += QChar::fromLatin1(c);
        }
        continue;
      }
      // A control symbol or word.
      ++pos_;
      if (pos_ >= in_.size()) break;
      const char n = in_[pos_];
      if (n == '\'') {
        unsigned value = 0;
        if (pos_ + 2 < in_.size() && std::isxdigit(static_cast<unsigned char>(in_[pos_ + 1])) &&
            std::isxdigit(static_cast<unsigned char>(in_[pos_ + 2]))) {
          value = static_cast<unsigned>(std::stoul(in_.substr(pos_ + 1, 2), nullptr, 16));
          pos_ += 3;
        } else {
          ++pos_;
          continue;
        }
        if (pendingSkip) {
          --pendingSkip;
          continue;
        }
        if (!state.skip) bytes_ += static_cast<char>(value);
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
        } else if (!state.skip) {
          if (n == '\\' || n == '{' || n == '}') {
            flushBytes(state);
            text_ += QChar::fromLatin1(n);
          } else if (n == '~') {
            flushBytes(state);
            text_ += QChar(0xA0);
          } else if (n == '\r' || n == '\n') {
            newParagraph(state);
          } else if (n == '_') {
            flushBytes(state);
            text_ += QChar('-');
          }
        }
        continue;
      }
      std::string word;
      while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_]))) word += in_[pos_++];
      bool hasParam = false;
      long param = 0;
      if (pos_ < in_.size() && (in_[pos_] == '-' || std::isdigit(static_cast<unsigned char>(in_[pos_])))) {
        size_t start = pos_++;
        while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_]))) ++pos_;
        try {
          param = std::stol(in_.substr(start, pos_ - start));
          hasParam = true;
        } catch (const std::exception&) {
          param = 0;
        }
      }
      if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
      if (pendingSkip && word != "u") {
        --pendingSkip;
        continue;
      }
      controlWord(stack, word, hasParam, param, firstInGroup, pendingSkip);
    }
    flushBytes(stack.back());
    RtfText result;
    result.paragraphs = paragraphs_;
    // The last paragraph mark closes the text; only text after it opens one more paragraph.
    if (!text_.isEmpty()) result.paragraphs << text_;
    result.fontSizePt = fontSize_;
    return result;
  }

 private:
  void controlWord(std::vector<GroupState>& stack, const std::string& word, bool hasParam,
                   long param, bool firstInGroup, size_t& pendingSkip) {
    GroupState& state = stack.back();
    static const char* const kSkipped[] = {"fonttbl", "colortbl", "stylesheet", "info", "pict",
                                           "object", "header", "footer", "headerl", "headerr",
                                           "footerl", "footerr", "xmlnstbl", "listtable",
                                           "listoverridetable", "rsidtbl", "generator", "themedata",
                                           "latentstyles", "datastore", "colorschememapping"};
    if (firstInGroup) {
      for (const char* skipped : kSkipped)
        if (word == skipped) {
          state.skip = true;
          if (word == "fonttbl") fontTableDepth_ = stack.size();
          return;
        }
    }
    if (word == "ansicpg" && hasParam) {
      codePage_ = static_cast<int>(param);
      return;
    }
    if (word == "f" && hasParam) {
      if (fontTableDepth_ && stack.size() > fontTableDepth_) {
        definingFont_ = static_cast<int>(param);
      } else {
        flushBytes(state);
        state.font = static_cast<int>(param);
      }
      return;
    }
    if (word == "fcharset" && hasParam && definingFont_ >= 0) {
      if (param == 134 || param == 136) gbkFonts_.push_back(definingFont_);
      return;
    }
    if (state.skip) return;
    if (word == "par" || word == "line" || word == "sect" || word == "page") {
      newParagraph(state);
    } else if (word == "tab") {
      flushBytes(state);
      text_ += '\t';
    } else if (word == "uc" && hasParam) {
      state.uc = static_cast<int>(param);
    } else if (word == "u" && hasParam) {
      flushBytes(state);
      text_ += QChar(static_cast<char16_t>(param < 0 ? param + 65536 : param));
      pendingSkip = static_cast<size_t>(state.uc);
    } else if (word == "fs" && hasParam) {
      if (!fontSize_) fontSize_ = static_cast<int>(param / 2);
    } else if (word == "emdash") {
      append(u"\u2014", state);
    } else if (word == "endash") {
      append(u"\u2013", state);
    } else if (word == "lquote") {
      append(u"\u2018", state);
    } else if (word == "rquote") {
      append(u"\u2019", state);
    } else if (word == "ldblquote") {
      append(u"\u201C", state);
    } else if (word == "rdblquote") {
      append(u"\u201D", state);
    } else if (word == "bullet") {
      append(u"\u2022", state);
    }
  }

  void append(const char16_t* s, GroupState& state) {
    flushBytes(state);
    text_ += QString::fromUtf16(s);
  }

  void newParagraph(GroupState& state) {
    flushBytes(state);
    paragraphs_ << text_;
    text_.clear();
  }

  bool gbkFor(const GroupState& state) const {
    if (codePage_ == 936) return true;
    for (int f : gbkFonts_)
      if (f == state.font) return true;
    return false;
  }

  void flushBytes(const GroupState& state) {
    if (bytes_.empty()) return;
    if (gbkFor(state))
      text_ += QString::fromStdString(platform::gbkToUtf8(bytes_, TextErrorMode::Replace));
    else
      text_ += QString::fromLatin1(bytes_.data(), static_cast<qsizetype>(bytes_.size()));
    bytes_.clear();
  }

  const std::string& in_;
  size_t pos_ = 0;
  QString text_;
  QStringList paragraphs_;
  std::string bytes_;
  int codePage_ = 1252;
  int fontSize_ = 0;
  size_t fontTableDepth_ = 0;
  int definingFont_ = -1;
  std::vector<int> gbkFonts_;
};

}  // namespace

bool looksLikeRtf(const std::string& data) { return data.rfind("{\\rtf", 0) == 0; }

std::string writeRtf(const QString& text, int fontSizePt) {
  std::string out =
      "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052"
      "{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}\r\n"
      "\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs" +
      std::to_string(fontSizePt > 0 ? fontSizePt * 2 : 24) + " ";
  QString normalized = text;
  normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\r', '\n');
  const QStringList paragraphs = normalized.split('\n');
  for (qsizetype i = 0; i < paragraphs.size(); ++i) {
    appendEscaped(out, paragraphs[i]);
    if (i + 1 < paragraphs.size()) out += "\\par\r\n";
  }
  out += "\\par\r\n}\r\n";
  return out;
}

RtfText readRtf(const std::string& rtf) {
  if (!looksLikeRtf(rtf)) {
    RtfText plain;
    QString text = QString::fromUtf8(rtf);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!text.isEmpty()) plain.paragraphs = text.split('\n');
    return plain;
  }
  return RtfReader(rtf).read();
}

}  // namespace velmora::workstation
