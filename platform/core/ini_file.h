#pragma once
// INI files with the Windows profile semantics: sections and keys compare case-insensitively,
// the first matching section and key win, values are taken as written (surrounding blanks and one
// pair of enclosing quotes removed; no escapes, no list splitting), and a write changes only the
// line it concerns: every other line is kept byte for byte. Text on disk is GBK; the API is UTF-8.
// Every operation works on the file itself, so two objects on one file see each other's writes,
// and every write replaces the file atomically.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::platform {

class IniFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IniFile {
 public:
  explicit IniFile(std::filesystem::path fileName);

  const std::filesystem::path& fileName() const { return fileName_; }

  // A missing file, section or key gives the default; a key with an empty value gives "".
  std::string readString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  // Decimal, or hexadecimal with "$" or "0x"; anything else gives the default.
  int32_t readInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
  // An integer other than 0 is true.
  bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;

  // Line breaks in a value become single spaces: a value never spans lines. Characters GBK
  // lacks are written as '?'. Throws IniFileError when the file cannot be written, and
  // std::invalid_argument for an empty name or one that cannot be stored (line break, "=" in a
  // key, "]" in a section).
  void writeString(std::string_view section, std::string_view key, std::string_view value);
  void writeInteger(std::string_view section, std::string_view key, int32_t value);
  // Stored as 1 and 0.
  void writeBool(std::string_view section, std::string_view key, bool value);

  bool sectionExists(std::string_view section) const;
  bool valueExists(std::string_view section, std::string_view key) const;
  // Key names of the first matching section, each once, in file order.
  std::vector<std::string> readSection(std::string_view section) const;
  // Section names, each once (first spelling), in file order.
  std::vector<std::string> readSections() const;
  std::vector<std::pair<std::string, std::string>> readSectionValues(
      std::string_view section) const;

  void eraseSection(std::string_view section);
  void deleteKey(std::string_view section, std::string_view key);

 private:
  std::filesystem::path fileName_;
};

}  // namespace velmora::platform
