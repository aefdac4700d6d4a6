/*
 * Checks how 256-entry palettes are built and used. It covers the grey identity, the pseudo-colour
 * tables by type number, entries set from 32-bit tables up to their upper bound, the colour
 * packings, and the expansion of 8-bit indexed and 24-bit bitmaps into 32-bit pixels.
 * pseudoPalette and paletteFromTables wrap the setters, which work in place, so each case gets a
 * fresh palette. The expansion test runs every row width from 1 to 70 over several palettes and
 * checks that no byte past a row's end is written.
 */
#include "viewer/core/palette.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::viewer {
namespace {

std::optional<Palette> pseudoPalette(int type) {
  Palette p = grayPalette();
  // An unknown type number gives nullopt, not a partly changed palette.
  if (!SetPseudoPalette(p, type)) return std::nullopt;
  return p;
}

Palette paletteFromTables(std::span<const std::int32_t> red, std::span<const std::int32_t> green,
                          std::span<const std::int32_t> blue) {
  Palette p{};
  SetPaletteFromTables(p, red, green, blue);
  return p;
}

TEST(Palette, GrayIsIdentity) {
  Palette p{};
  SetGrayPalette(p);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(p[i], (PaletteEntry{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                                  static_cast<std::uint8_t>(i)}));
  }
}

struct PseudoCase {
  int type;
  int index;
  PaletteEntry expected;
};

TEST(Palette, PseudoColourEntries) {
  const PseudoCase cases[] = {
      {0, 100, {100, 100, 100}}, {1, 1, {1, 1, 2}},       {1, 127, {127, 127, 254}},
      {1, 128, {128, 127, 255}}, {1, 254, {254, 1, 3}},   {2, 127, {127, 254, 127}},
      {2, 128, {128, 255, 127}}, {2, 254, {254, 3, 1}},   {3, 1, {2, 0, 127}},
      {3, 127, {254, 0, 1}},     {3, 128, {255, 2, 0}},   {3, 254, {255, 254, 0}},
      {4, 1, {254, 1, 0}},       {4, 254, {1, 254, 0}},   {5, 85, {170, 0, 0}},
      {5, 86, {161, 2, 0}},      {5, 170, {245, 170, 0}}, {5, 171, {255, 171, 0}},
      {5, 254, {255, 254, 0}},
  };
  for (const PseudoCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " index " << c.index);
    const auto p = pseudoPalette(c.type);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ((*p)[c.index], c.expected);
  }
  // Whatever the type, entry 0 stays black and entry 255 stays white.
  for (int type = 0; type < kPseudoColorTypes; ++type) {
    SCOPED_TRACE(type);
    const auto p = pseudoPalette(type);
    EXPECT_EQ((*p)[0], (PaletteEntry{0, 0, 0}));
    EXPECT_EQ((*p)[255], (PaletteEntry{255, 255, 255}));
  }
  // Type numbers -1 and 6 are both refused.
  EXPECT_FALSE(pseudoPalette(-1).has_value());
  EXPECT_FALSE(pseudoPalette(6).has_value());
}

TEST(Palette, FromTablesChangesOnlyUpToUpperBound) {
  // Only the low 8 bits are kept, so 0x1FF gives red 255 in entries 1 to 10. From entry 11 on, red
  // keeps its grey level, and blue keeps grey everywhere because its table is empty.
  std::vector<std::int32_t> red(11, 0x1FF);  // upper bound 10; low 8 bits 0xFF
  std::vector<std::int32_t> green(300, 7);   // bound above 254: entries 1..254
  std::vector<std::int32_t> blue;            // empty: nothing
  red[0] = 99;                               // element 0 is not used
  const Palette p = paletteFromTables(red, green, blue);
  EXPECT_EQ(p[0], (PaletteEntry{0, 0, 0}));
  EXPECT_EQ(p[1], (PaletteEntry{255, 7, 1}));
  EXPECT_EQ(p[10], (PaletteEntry{255, 7, 10}));
  EXPECT_EQ(p[11], (PaletteEntry{11, 7, 11}));
  EXPECT_EQ(p[254], (PaletteEntry{254, 7, 254}));
  EXPECT_EQ(p[255], (PaletteEntry{255, 255, 255}));
  std::vector<std::int32_t> negative(3, -1);
  // -1 keeps its low 8 bits, which gives 255.
  EXPECT_EQ(paletteFromTables(negative, {}, {})[2].red, 255);
}

TEST(Palette, ColourLayouts) {
  // colorRef puts red in the low byte (0x00BBGGRR), while rgb32 gives 0xFFRRGGBB with an opaque
  // top byte.
  EXPECT_EQ(colorRef(0x11, 0x22, 0x33), 0x00332211u);
  EXPECT_EQ(entryOfColorRef(0x00FF0000u), (PaletteEntry{0, 0, 255}));  // clBlue
  EXPECT_EQ(rgb32({0x11, 0x22, 0x33}), 0xFF112233u);
}

TEST(Palette, ExpandToRgb32) {
  // 2x2 gray picture, stride 4, through pseudo-colour palette 4.
  std::vector<std::uint8_t> gray{0, 1, 0xEE, 0xEE, 254, 255, 0xEE, 0xEE};
  const Palette p4 = *pseudoPalette(4);
  std::vector<std::uint32_t> out(6, 0);
  // The source stride of 4 skips the 0xEE padding, and the destination stride of 3 leaves out[2]
  // and out[5] untouched at 0. Index 1 maps to {254, 1, 0}, which packs to 0xFFFE0100.
  ASSERT_TRUE(expandToRgb32({gray, 2, 2, 1, 4, false}, p4, out, 3));
  EXPECT_EQ(out,
            (std::vector<std::uint32_t>{0xFF000000u, 0xFFFE0100u, 0, 0xFF01FE00u, 0xFFFFFFFFu, 0}));
  // 24-bit B, G, R bottom-up.
  std::vector<std::uint8_t> bgr{1, 2, 3, 0, 4, 5, 6, 0};
  std::vector<std::uint32_t> rgb(2, 0);
  // With the bottom-up flag, output row 0 comes from the last stored row, so bytes 4, 5, 6 read as
  // B, G, R and give 0xFF060504.
  ASSERT_TRUE(expandToRgb32({bgr, 1, 2, 3, 4, true}, p4, rgb, 1));
  EXPECT_EQ(rgb, (std::vector<std::uint32_t>{0xFF060504u, 0xFF030201u}));
  // Two rows at stride 3 need 3 + 2 = 5 destination pixels, so a span of 4 is refused.
  EXPECT_FALSE(expandToRgb32({gray, 2, 2, 1, 4, false}, p4, std::span(out).first(4), 3));
}

// Every row width from 1 to 70 (the sixteen- and eight-pixel steps and their tails), padded rows,
// through the gray palette, a palette one entry off gray, and each pseudo-colour palette: each
// pixel is its palette colour and nothing past a row's end is written.
TEST(Palette, ExpandToRgb32EveryWidthAndPalette) {
  // Each of these palettes differs from grey in a single entry, at index 0, 200 or 255.
  Palette almostGray = grayPalette();
  almostGray[200].green = 201;
  Palette firstOff = grayPalette();
  firstOff[0].blue = 1;
  Palette lastOff = grayPalette();
  lastOff[255].red = 254;
  std::vector<std::pair<const char*, Palette>> palettes = {{"gray", grayPalette()},
                                                           {"almost gray", almostGray},
                                                           {"first entry off gray", firstOff},
                                                           {"last entry off gray", lastOff}};
  for (int type = 1; type < kPseudoColorTypes; ++type)
    palettes.push_back({"pseudo", *pseudoPalette(type)});
  constexpr std::uint32_t kUntouched = 0x12345678u;
  for (const auto& [name, palette] : palettes) {
    for (int width = 1; width <= 70; ++width) {
      SCOPED_TRACE(testing::Message() << name << " width " << width);
      const int height = 3;
      // Source rows are padded to a multiple of 4 bytes, so width 5 gets stride 8.
      const std::size_t stride = (static_cast<std::size_t>(width) + 3) / 4 * 4;
      std::vector<std::uint8_t> picture(stride * height);
      for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<std::uint8_t>(i * 37 + 11);
      // Row 0 starts with 255 and row 1 with 0, so both ends of each palette are read.
      picture[0] = 255;  // both ends of the palette in every picture
      picture[stride] = 0;
      // The destination row is 5 pixels wider than the picture, so any write past the width would
      // change a kUntouched value.
      const std::size_t dstStride = static_cast<std::size_t>(width) + 5;
      std::vector<std::uint32_t> out(dstStride * height, kUntouched);
      ASSERT_TRUE(
          expandToRgb32({picture, width, height, 1, stride, false}, palette, out, dstStride));
      for (int y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < dstStride; ++x) {
          const std::uint32_t got = out[static_cast<std::size_t>(y) * dstStride + x];
          const std::uint32_t expected =
              x < static_cast<std::size_t>(width)
                  ? rgb32(palette[picture[static_cast<std::size_t>(y) * stride + x]])
                  : kUntouched;
          ASSERT_EQ(got, expected) << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace velmora::viewer
