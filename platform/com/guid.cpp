/*
 * Converts GUIDs between the struct and the braced 38-character text. The parser walks a template
 * in which dots mark hex digits, turning each digit pair into one of 16 bytes. It then packs bytes
 * 0 to 7 big-endian into Data1 to Data3 and copies bytes 8 to 15 into Data4.
 */
#include <cstdio>

#include "com/com_types.h"

namespace velmora::platform {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<GUID> parseGuid(std::string_view text) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  constexpr std::string_view kShape = "{........-....-....-....-............}";
  // Any length other than 38 is rejected before indexing.
  if (text.size() != kShape.size()) return std::nullopt;
  uint8_t bytes[16];
  int count = 0;
  for (size_t i = 0; i < kShape.size(); ++i) {
    if (kShape[i] != '.') {
      if (text[i] != kShape[i]) return std::nullopt;
      continue;
    }
    int high = hexValue(text[i]);
    // The ++i consumes the pair's second digit. Every dot run (8, 4, 4, 4, 12) has even length, so
    // a pair never straddles a separator and `count` ends at exactly 16.
    int low = hexValue(text[++i]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[count++] = static_cast<uint8_t>(high << 4 | low);
  }
  GUID guid;
  // For "{12345678-...", bytes 0x12, 0x34, 0x56 and 0x78 give Data1 = 0x12345678.
  guid.Data1 =
      uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
  guid.Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  guid.Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
  return guid;
}

std::string formatGuid(const GUID& g) {
  // 38 characters plus the terminating NUL fit in 40.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

}  // namespace velmora::platform
