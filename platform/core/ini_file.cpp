/*
 * Reads and edits INI profiles by loading the whole file into a Document on every call. Each line
 * keeps its raw GBK bytes, its own line end and a UTF-8 decoding that is used only for matching.
 * Lookups scan the decoded text for the first section header and the first key that match
 * case-insensitively. Writes change, insert or erase whole lines and then save every line as raw
 * bytes plus line end. Lines other than the edited one, and the line before an insertion, come
 * back unchanged. IniFile keeps nothing but the file name, so every public method re-reads the
 * file, and every change is saved through writeFileAtomically.
 */
#include "core/ini_file.h"

#include <charconv>
#include <optional>
#include <system_error>

#include "core/atomic_file.h"
#include "core/gbk_text.h"
#include "core/text_util.h"

namespace velmora::platform {
namespace {

// One physical line: raw and eol are exactly what save writes back, while text is what every
// lookup reads.
struct Line {
  std::string raw;   // bytes on disk, without the line end
  std::string eol;   // "\r\n", "\n", "\r", or for the last line ""
  std::string text;  // raw decoded to UTF-8
};

struct Entry {
  std::string key;
  std::string value;
};

// Blanks around names and values; a stray CR before the line end is one, as Windows reads it.
std::string_view trimLine(std::string_view text) {
  const size_t b = text.find_first_not_of(" \t\r");
  // An all-blank line yields an empty view, which callers treat as neither a header nor an entry.
  if (b == std::string_view::npos) return {};
  return text.substr(b, text.find_last_not_of(" \t\r") - b + 1);
}

// A header is any line whose first non-blank character is '['. Text after the first ']' is
// ignored, and a missing ']' takes the rest of the line, so both "[ Main ] ;x" and "[Main" give
// "Main".
std::optional<std::string> sectionName(std::string_view text) {
  text = trimLine(text);
  if (text.empty() || text.front() != '[') return std::nullopt;
  text.remove_prefix(1);
  if (size_t close = text.find(']'); close != std::string_view::npos) text = text.substr(0, close);
  return std::string(trimLine(text));
}

std::optional<Entry> entry(std::string_view text) {
  std::string_view t = trimLine(text);
  // Blank lines, ';' comments and headers are never entries, and neither is a line without '='.
  // The key ends at the first '=', so a value may itself contain '='.
  if (t.empty() || t.front() == ';' || t.front() == '[') return std::nullopt;
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string_view key = trimLine(t.substr(0, eq));
  std::string_view value = trimLine(t.substr(eq + 1));
  // Only one matching pair of quotes is removed: "a b" in double quotes gives a b, while a value
  // opening with a double quote and closing with a single quote keeps both. A lone quote character
  // has size 1 and is kept.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return Entry{std::string(key), std::string(value)};
}

// An in-memory copy of the file. A fresh one is built by every IniFile method, and the file
// changes only through save.
class Document {
 public:
  explicit Document(const std::filesystem::path& path) {
    std::optional<std::string> data;
    try {
      data = readFileIfExists(path);
    } catch (const std::system_error& e) {
      throw IniFileError(std::string("Unable to read ") + path.string() + ": " + e.what());
    }
    // A missing file leaves an empty document with exists false, so reads fall back to their
    // defaults. Read errors have already become IniFileError.
    if (!data) return;
    exists = true;
    std::string_view rest = *data;
    // The first line end met becomes the one used for inserted lines. A file with no line end at
    // all keeps the default CR LF.
    bool eolChosen = false;
    while (!rest.empty()) {
      // A line ends at CR LF, LF or a lone CR, as Windows reads a profile.
      const size_t end = rest.find_first_of("\r\n");
      Line line;
      std::string_view body = rest.substr(0, end);
      // The last line gets eol "" when the file does not end with a line end, so save adds none. A
      // trailing line end ends the loop without creating an empty extra line.
      if (end == std::string_view::npos) {
        rest = {};
      } else {
        // A CR is joined with a following LF only. For example, "a\r\rb" gives "a" with "\r", then
        // "" with "\r", then "b" with "".
        line.eol = rest[end] == '\r' && rest.substr(end + 1, 1) == "\n" ? "\r\n"
                   : rest[end] == '\r'                                  ? "\r"
                                                                        : "\n";
        if (!eolChosen) eol = line.eol, eolChosen = true;
        rest.remove_prefix(end + line.eol.size());
      }
      line.raw = std::string(body);
      // Undecodable bytes become U+FFFD in text only; raw keeps the original bytes, so saving an
      // untouched line never alters it.
      line.text = gbkToUtf8(line.raw, TextErrorMode::Replace);
      lines.push_back(std::move(line));
    }
  }

  // [header, end) of the first matching section; header == npos when missing.
  std::pair<size_t, size_t> find(std::string_view section) const {
    for (size_t i = 0; i < lines.size(); ++i) {
      auto name = sectionName(lines[i].text);
      if (name && equalsIgnoreCase(*name, section)) {
        size_t end = i + 1;
        while (end < lines.size() && !sectionName(lines[end].text)) ++end;
        return {i, end};
      }
    }
    // For a missing section, end is lines.size(), the point where writeString appends a new
    // section.
    return {std::string::npos, lines.size()};
  }

  std::optional<size_t> findKey(std::string_view section, std::string_view key) const {
    auto [header, end] = find(section);
    if (header == std::string::npos) return std::nullopt;
    // Only the first matching section is searched, so a key that appears only in a later section
    // of the same name is not found.
    for (size_t i = header + 1; i < end; ++i) {
      auto e = entry(lines[i].text);
      if (e && equalsIgnoreCase(e->key, key)) return i;
    }
    return std::nullopt;
  }

  // text is UTF-8. It is encoded with '?' for characters GBK lacks and decoded back, so text
  // matches the bytes that will be saved.
  void insert(size_t at, const std::string& text) {
    Line line;
    line.raw = utf8ToGbk(text, TextErrorMode::Replace);
    line.text = gbkToUtf8(line.raw, TextErrorMode::Replace);
    line.eol = eol;
    // Without this, inserting after a last line that has no line end would join both on save. For
    // example, a file "a=1" with no line end becomes "a=1\r\nb=2\r\n" after appending b=2.
    if (at > 0 && lines[at - 1].eol.empty()) lines[at - 1].eol = eol;
    // A lone CR before a new line of a CR LF file gets its LF; the old bytes stay.
    if (at > 0 && lines[at - 1].eol == "\r" && eol == "\r\n") lines[at - 1].eol = "\r\n";
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
  }

  void save(const std::filesystem::path& path) const {
    std::string data;
    for (const Line& line : lines) data += line.raw + line.eol;
    try {
      writeFileAtomically(path, data);
    } catch (const std::system_error& e) {
      throw IniFileError(std::string("Unable to write to ") + path.string() + ": " + e.what());
    }
  }

  std::vector<Line> lines;
  // The line end given to every inserted line.
  std::string eol = "\r\n";
  bool exists = false;
};

// Rejects empty names, names that trimBlanks would shorten and names containing forbidden
// characters. Reading trims names and splits at those characters, so such a name could be written
// but never found again.
void checkName(std::string_view name, const char* forbidden, const char* what) {
  if (name.empty() || trimBlanks(name).size() != name.size() ||
      name.find_first_of(forbidden) != std::string_view::npos)
    throw std::invalid_argument(std::string("INI file: invalid ") + what + " name \"" +
                                std::string(name) + "\"");
}

// A CR LF pair counts as one break: "a\r\nb\nc" becomes "a b c".
std::string singleLine(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// Traced examples: "-$10" is negative, base 16 and magnitude 16, and its bits negate to
// 0xFFFFFFF0, which is -16. "0xFFFFFFFF" gives -1. "-2147483648" reaches the limit exactly and
// gives INT32_MIN, while "2147483648" is rejected.
std::optional<int32_t> parseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // from_chars into an unsigned type accepts neither a sign nor blanks, so "+-5", "$0x10" and
  // "12abc" all fail here.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Hexadecimal covers the full 32 bits (as two's complement); decimal must fit int32.
  const uint64_t limit = base == 16 ? 0xFFFFFFFFull : negative ? 0x80000000ull : 0x7FFFFFFFull;
  if (magnitude > limit) return std::nullopt;
  uint32_t bits = static_cast<uint32_t>(magnitude);
  // This is two's complement negation on 32 bits. It leaves 0x80000000 unchanged, which casts to
  // INT32_MIN.
  if (negative) bits = ~bits + 1u;
  return static_cast<int32_t>(bits);
}

}  // namespace

IniFile::IniFile(std::filesystem::path fileName) : fileName_(std::move(fileName)) {}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
  Document doc(fileName_);
  // The dereference cannot fail, because findKey only returns lines that parsed as entries.
  if (auto at = doc.findKey(section, key)) return entry(doc.lines[*at].text)->value;
  return std::string(defaultValue);
}

int32_t IniFile::readInteger(std::string_view section, std::string_view key,
                             int32_t defaultValue) const {
  Document doc(fileName_);
  auto at = doc.findKey(section, key);
  if (!at) return defaultValue;
  // A value that is not an integer, including an empty one, gives the default rather than 0.
  return parseInteger(entry(doc.lines[*at].text)->value).value_or(defaultValue);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool defaultValue) const {
  // Words such as "true" are not integers and so give the default.
  return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
  // Names are checked before the file is read, so an invalid name throws without touching the
  // file.
  checkName(section, "\r\n]", "section");
  checkName(key, "\r\n=", "key");
  // A key starting with ';' or '[' would be read back as a comment or a header.
  if (key.front() == ';' || key.front() == '[')
    throw std::invalid_argument("INI file: a key cannot start with \"" +
                                std::string(1, key.front()) + "\"");
  const std::string line = std::string(key) + "=" + singleLine(value);
  Document doc(fileName_);
  // For an existing key only its line is rewritten. The key keeps its stored spelling even when
  // the caller's case differs, and anything else on that line is replaced.
  if (auto at = doc.findKey(section, key)) {
    Line& old = doc.lines[*at];
    std::string stored = entry(old.text)->key;  // keep the key's spelling in the file
    old.raw = utf8ToGbk(stored + "=" + singleLine(value), TextErrorMode::Replace);
    old.text = gbkToUtf8(old.raw, TextErrorMode::Replace);
  } else {
    auto [header, end] = doc.find(section);
    // A missing section is appended as a header followed by the key. insert gives the former last
    // line a line end if it lacked one.
    if (header == std::string::npos) {
      doc.insert(doc.lines.size(), "[" + std::string(section) + "]");
      doc.insert(doc.lines.size(), line);
    } else {
      size_t at = end;
      while (at > header + 1 && trimBlanks(doc.lines[at - 1].text).empty()) --at;
      doc.insert(at, line);
    }
  }
  doc.save(fileName_);
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int32_t value) {
  // Decimal output that parseInteger reads back exactly, INT32_MIN included.
  writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
  writeString(section, key, value ? "1" : "0");
}

bool IniFile::sectionExists(std::string_view section) const {
  return Document(fileName_).find(section).first != std::string::npos;
}

bool IniFile::valueExists(std::string_view section, std::string_view key) const {
  return Document(fileName_).findKey(section, key).has_value();
}

// Each key is taken once, at its first occurrence in the first matching section and compared
// case-insensitively. Later duplicates are dropped, agreeing with what readString returns.
std::vector<std::pair<std::string, std::string>> IniFile::readSectionValues(
    std::string_view section) const {
  Document doc(fileName_);
  std::vector<std::pair<std::string, std::string>> values;
  auto [header, end] = doc.find(section);
  if (header == std::string::npos) return values;
  for (size_t i = header + 1; i < end; ++i) {
    auto e = entry(doc.lines[i].text);
    if (!e) continue;
    bool seen = false;
    for (const auto& v : values) seen = seen || equalsIgnoreCase(v.first, e->key);
    if (!seen) values.emplace_back(e->key, e->value);
  }
  return values;
}

std::vector<std::string> IniFile::readSection(std::string_view section) const {
  std::vector<std::string> keys;
  for (auto& [key, value] : readSectionValues(section)) keys.push_back(key);
  return keys;
}

std::vector<std::string> IniFile::readSections() const {
  Document doc(fileName_);
  std::vector<std::string> names;
  for (const Line& line : doc.lines) {
    auto name = sectionName(line.text);
    if (!name) continue;
    bool seen = false;
    // The spelling of the first header is kept. Lookups use only the first such section anyway.
    for (const auto& n : names) seen = seen || equalsIgnoreCase(n, *name);
    if (!seen) names.push_back(*name);
  }
  return names;
}

// Removes the header and every line up to the next header, comments and blank lines included, of
// the first matching section only. A missing section leaves the file unwritten.
void IniFile::eraseSection(std::string_view section) {
  Document doc(fileName_);
  auto [header, end] = doc.find(section);
  if (header == std::string::npos) return;
  doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(header),
                  doc.lines.begin() + static_cast<std::ptrdiff_t>(end));
  doc.save(fileName_);
}

void IniFile::deleteKey(std::string_view section, std::string_view key) {
  Document doc(fileName_);
  auto at = doc.findKey(section, key);
  if (!at) return;
  // Only the first occurrence goes; a duplicate key further down the same section then becomes
  // visible to reads.
  doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(*at));
  doc.save(fileName_);
}

}  // namespace velmora::platform
