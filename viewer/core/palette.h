#pragma once
// The 256-entry palettes of the 8-bit display pictures: gray, the five pseudo-colour maps and a
// palette from three tables. Colours that travel as integers use the layout 0x00BBGGRR.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "viewer/core/dib.h"

namespace velmora::viewer {

struct PaletteEntry {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

using Palette = std::array<PaletteEntry, 256>;

inline constexpr int kPseudoColorTypes = 6;  // ColorType 0..5

// Entry i = (i, i, i).
void SetGrayPalette(Palette& palette);
// The palette of ColorType 0-5; entry 0 black and entry 255 white in every type. False, the
// palette unchanged, for another type.
bool SetPseudoPalette(Palette& palette, int ColorType);
// Starts gray; entries 1 to min(upper bound, 254) of each array (upper bound = size - 1) take
// that colour from the element of the same index, its low 8 bits. Element 0 is not used.
void SetPaletteFromTables(Palette& palette, std::span<const std::int32_t> red,
                          std::span<const std::int32_t> green, std::span<const std::int32_t> blue);
// A new gray palette.
Palette grayPalette();

// 0x00BBGGRR, the integer colour layout of the system.
constexpr std::uint32_t colorRef(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<std::uint32_t>(red) | (static_cast<std::uint32_t>(green) << 8) |
         (static_cast<std::uint32_t>(blue) << 16);
}
constexpr PaletteEntry entryOfColorRef(std::uint32_t color) {
  return {static_cast<std::uint8_t>(color & 0xFF), static_cast<std::uint8_t>((color >> 8) & 0xFF),
          static_cast<std::uint8_t>((color >> 16) & 0xFF)};
}
// 0xFFRRGGBB, the pixel layout of QImage::Format_RGB32.
constexpr std::uint32_t rgb32(const PaletteEntry& e) {
  return 0xFF000000u | (static_cast<std::uint32_t>(e.red) << 16) |
         (static_cast<std::uint32_t>(e.green) << 8) | e.blue;
}

// Expands an 8-bit picture through `palette`, or a 24-bit B, G, R picture as it is, into
// top-down 0xFFRRGGBB pixels with `dstStride` pixels per row (the widget's RGB32 surface).
// False when the destination is too small or the picture is not 1 or 3 samples.
bool expandToRgb32(const PixelPlane& picture, const Palette& palette,
                   std::span<std::uint32_t> destination, std::size_t dstStride);

}  // namespace velmora::viewer
