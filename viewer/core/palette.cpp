#include "viewer/core/palette.h"

#include <algorithm>

namespace velmora::viewer {

namespace {

PaletteEntry entry(int red, int green, int blue) {
  return {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
          static_cast<std::uint8_t>(blue)};
}

PaletteEntry pseudoEntry(int type, int i) {
  switch (type) {
    case 1:
      return i <= 127 ? entry(i, i, 2 * i) : entry(i, 255 - i, 511 - 2 * i);
    case 2:
      return i <= 127 ? entry(i, 2 * i, i) : entry(i, 511 - 2 * i, 255 - i);
    case 3:
      return i <= 127 ? entry(2 * i, 0, 128 - i) : entry(255, 2 * i - 254, 0);
    case 4:
      return entry(255 - i, i, 0);
    case 5:
      if (i <= 85) return entry(2 * i, 0, 0);
      if (i <= 170) return entry(i + 75, 2 * i - 170, 0);
      return entry(255, i, 0);
    default:
      return entry(i, i, i);
  }
}

}  // namespace

void SetGrayPalette(Palette& p) {
  for (int i = 0; i < 256; ++i) p[i] = entry(i, i, i);
}

bool SetPseudoPalette(Palette& p, int ColorType) {
  if (ColorType < 0 || ColorType >= kPseudoColorTypes) return false;
  p[0] = entry(0, 0, 0);
  p[255] = entry(255, 255, 255);
  for (int i = 1; i <= 254; ++i) p[i] = pseudoEntry(ColorType, i);
  return true;
}

void SetPaletteFromTables(Palette& p, std::span<const std::int32_t> red,
                          std::span<const std::int32_t> green, std::span<const std::int32_t> blue) {
  SetGrayPalette(p);
  const auto last = [](std::span<const std::int32_t> table) {
    return static_cast<int>(std::min<std::size_t>(table.empty() ? 0 : table.size() - 1, 254));
  };
  for (int i = 1; i <= last(red); ++i) p[i].red = static_cast<std::uint8_t>(red[i] & 0xFF);
  for (int i = 1; i <= last(green); ++i) p[i].green = static_cast<std::uint8_t>(green[i] & 0xFF);
  for (int i = 1; i <= last(blue); ++i) p[i].blue = static_cast<std::uint8_t>(blue[i] & 0xFF);
}

Palette grayPalette() {
  Palette p;
  SetGrayPalette(p);
  return p;
}

bool expandToRgb32(const PixelPlane& picture, const Palette& palette,
                   std::span<std::uint32_t> destination, std::size_t dstStride) {
  if (!picture.valid() || (picture.samplesPerPixel != 1 && picture.samplesPerPixel != 3)) {
    return false;
  }
  const auto w = static_cast<std::size_t>(picture.width);
  if (dstStride < w || destination.size() < dstStride * (picture.height - 1) + w) return false;
  std::array<std::uint32_t, 256> colors;
  for (int i = 0; i < 256; ++i) colors[i] = rgb32(palette[i]);
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* s = picture.row(y);
    std::uint32_t* d = destination.data() + dstStride * static_cast<std::size_t>(y);
    if (picture.samplesPerPixel == 1) {
      for (std::size_t x = 0; x < w; ++x) d[x] = colors[s[x]];
    } else {
      for (std::size_t x = 0; x < w; ++x) {
        d[x] = rgb32({s[3 * x + 2], s[3 * x + 1], s[3 * x]});
      }
    }
  }
  return true;
}

}  // namespace velmora::viewer
