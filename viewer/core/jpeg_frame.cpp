/*
 * Finds the first frame header of a JPEG stream by walking its marker segments from SOI. It skips
 * fill bytes, markers without a length and other segments by their length, and gives up at a scan,
 * at EOI or at a truncated segment.
 */
#include "viewer/core/jpeg_frame.h"

namespace velmora::viewer {

namespace {

constexpr std::uint8_t kSoi = 0xD8;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint8_t kEoi = 0xD9;

bool isFrameHeader(std::uint8_t m) {
  // These are the frame-header (SOF) codes of the JPEG standard; the three codes excluded from
  // this range are not frame headers there.
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}
// Markers without a length field.
bool isStandalone(std::uint8_t m) { return m == 0x01 || (m >= 0xD0 && m <= 0xD8); }

}  // namespace

std::optional<JpegFrameInfo> ScanJpegFrameHeader(std::span<const std::uint8_t> s) {
  if (s.size() < 4 || s[0] != 0xFF || s[1] != kSoi) return std::nullopt;
  std::size_t at = 2;
  while (at + 1 < s.size()) {
    if (s[at] != 0xFF) return std::nullopt;
    while (at < s.size() && s[at] == 0xFF) ++at;  // fill bytes
    if (at >= s.size()) return std::nullopt;
    const std::uint8_t marker = s[at++];
    if (isStandalone(marker)) continue;
    if (marker == kSos || marker == kEoi || at + 2 > s.size()) return std::nullopt;
    // The big-endian length counts its own two bytes, so the segment spans at to at + length and
    // the frame fields start at at + 2.
    const std::size_t length = (std::size_t{s[at]} << 8) | s[at + 1];
    if (length < 2 || at + length > s.size()) return std::nullopt;
    if (isFrameHeader(marker)) {
      if (length < 8) return std::nullopt;
      JpegFrameInfo info;
      info.precision = s[at + 2];
      info.height = (s[at + 3] << 8) | s[at + 4];
      info.width = (s[at + 5] << 8) | s[at + 6];
      info.components = s[at + 7];
      info.lossless = (marker & 0x03) == 0x03;
      return info;
    }
    at += length;
  }
  return std::nullopt;
}

}  // namespace velmora::viewer
