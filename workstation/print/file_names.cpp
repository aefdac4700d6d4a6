/*
 * Turns outside text into a single file name and places it in a folder. safeFileName replaces
 * forbidden bytes with '_', trims blanks and dots from both ends and cuts long results on a UTF-8
 * boundary. fileInFolder builds on it and rejects any path whose normalized parent is not the
 * normalized folder.
 */
#include "file_names.h"

#include <filesystem>

namespace velmora::workstation::print {
namespace {

constexpr size_t kMaxNameBytes = 180;  // room for an extension and a page suffix under 255

bool forbidden(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
         c == '"' || c == '<' || c == '>' || c == '|';
}

}  // namespace

std::string safeFileName(std::string_view name, std::string_view fallback) {
  std::string out;
  for (char c : name) out += forbidden(static_cast<unsigned char>(c)) ? '_' : c;
  size_t b = out.find_first_not_of(" .");
  if (b == std::string::npos) return std::string(fallback);
  size_t e = out.find_last_not_of(" .");
  out = out.substr(b, e - b + 1);
  if (out.size() > kMaxNameBytes) {
    size_t cut = kMaxNameBytes;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut lands at a character start.
    // For example, a 3-byte character at bytes 179..181 is dropped whole, leaving 179 bytes.
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
      --cut;  // UTF-8 boundary
    out.resize(cut);
  }
  return out.empty() ? std::string(fallback) : out;
}

std::optional<std::string> fileInFolder(const std::string& folder, std::string_view name,
                                        std::string_view extension) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(folder).lexically_normal();
  // A folder given with a trailing separator normalizes to an empty filename; taking its parent
  // makes `dir` comparable with `file.parent_path()` below.
  if (!dir.has_filename()) dir = dir.parent_path();
  fs::path file = (dir / (safeFileName(name) + std::string(extension))).lexically_normal();
  if (file.parent_path() != dir) return std::nullopt;
  return file.string();
}

}  // namespace velmora::workstation::print
