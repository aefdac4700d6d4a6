#include "findings_text.h"

#include <cctype>
#include <cstdlib>
#include <vector>

#include "core/gbk_text.h"

namespace velmora::workstation::print {
namespace {

bool isRtf(std::string_view s) {
  size_t i = s.find_first_not_of(" \t\r\n");
  return i != std::string_view::npos && s.substr(i, 5) == "{\\rtf";
}

// Groups whose content is not text.
bool skippedDestination(std::string_view word) {
  static constexpr std::string_view kSkipped[] = {"fonttbl", "colortbl", "stylesheet", "info",
                                                  "pict", "object", "header", "footer",
                                                  "listtable", "listoverridetable", "generator"};
  for (auto w : kSkipped)
    if (word == w) return true;
  return false;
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

}  // namespace

std::string findingsPlainText(std::string_view s) {
  if (!isRtf(s)) return std::string(s);
  struct Group {
    bool skip = false;
    int uc = 1;
  };
  std::vector<Group> stack{Group{}};
  std::string out;
  std::string pendingBytes;  // \'hh bytes in the ANSI code page, decoded together
  auto flush = [&] {
    if (pendingBytes.empty()) return;
    out += platform::gbkToUtf8(pendingBytes, platform::TextErrorMode::Replace);
    pendingBytes.clear();
  };
  int skipChars = 0;  // fallback characters after \u
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    Group& g = stack.back();
    if (c == '{') {
      flush();
      stack.push_back(g);
      ++i;
      if (s.substr(i, 2) == "\\*") stack.back().skip = true;
      continue;
    }
    if (c == '}') {
      flush();
      if (stack.size() > 1) stack.pop_back();
      ++i;
      continue;
    }
    if (c == '\\' && i + 1 < s.size()) {
      char n = s[i + 1];
      if (n == '\'' && i + 3 < s.size()) {
        if (skipChars > 0) {
          --skipChars;
        } else if (!g.skip) {
          pendingBytes += static_cast<char>(std::strtol(std::string(s.substr(i + 2, 2)).c_str(), nullptr, 16));
        }
        i += 4;
        continue;
      }
      if (!std::isalpha(static_cast<unsigned char>(n))) {
        flush();
        if (!g.skip && (n == '\\' || n == '{' || n == '}')) out += n;
        i += 2;
        continue;
      }
      size_t j = i + 1;
      while (j < s.size() && std::isalpha(static_cast<unsigned char>(s[j]))) ++j;
      std::string_view word = s.substr(i + 1, j - i - 1);
      size_t k = j;
      if (k < s.size() && (s[k] == '-' || std::isdigit(static_cast<unsigned char>(s[k])))) ++k;
      while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
      long param = k > j ? std::strtol(std::string(s.substr(j, k - j)).c_str(), nullptr, 10) : 0;
      bool hasParam = k > j;
      if (k < s.size() && s[k] == ' ') ++k;
      i = k;
      flush();
      if (skippedDestination(word)) {
        g.skip = true;
      } else if (word == "uc" && hasParam) {
        g.uc = static_cast<int>(param);
      } else if (word == "u" && hasParam) {
        if (!g.skip) appendUtf8(out, static_cast<char32_t>(param < 0 ? param + 65536 : param));
        skipChars = g.uc;
      } else if (!g.skip && (word == "par" || word == "line")) {
        out += '\n';
      } else if (!g.skip && word == "tab") {
        out += '\t';
      }
      continue;
    }
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (skipChars > 0) {
      --skipChars;
    } else if (!g.skip) {
      flush();
      out += c;
    }
    ++i;
  }
  flush();
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace velmora::workstation::print
