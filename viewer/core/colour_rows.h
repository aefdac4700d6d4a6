#pragma once
// Rows of 8-bit colour pixels in the pieces the renderer chains: split interleaved pixels into
// planes, turn YBR planes into RGB planes, join planes into B, G, R pixels. Each runs over a
// whole row with vector instructions where the processor has them, and gives the same bytes as
// the pixel-by-pixel form.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "dicom/core/stored_value.h"

namespace velmora::viewer {

// A window over byte values in the form clamp(v + shift, lo, hi), 0 <= lo <= hi <= 255.
struct ByteShift {
  int shift = 0;
  int lo = 0;
  int hi = 255;
  std::uint8_t operator()(int v) const {
    return static_cast<std::uint8_t>(std::clamp(v + shift, lo, hi));
  }
};

// Interleaved 3-byte pixels of `s` into three planes: first, second and third samples.
void splitPixels(const std::uint8_t* s, std::uint8_t* first, std::uint8_t* second,
                 std::uint8_t* third, int count);

// Three planes of samples (Y, Cb, Cr for the YBR spaces) to red, green and blue planes; exactly
// the bytes dicom::ToRgb gives. For Rgb the planes are copied.
void colourPlanesToRgb(dicom::ColourSamples colour, const std::uint8_t* first,
                       const std::uint8_t* second, const std::uint8_t* third, std::uint8_t* red,
                       std::uint8_t* green, std::uint8_t* blue, int count);

// Three planes into pixels of three bytes: first, second, third plane's byte in that order.
void joinPixels(const std::uint8_t* first, const std::uint8_t* second, const std::uint8_t* third,
                std::uint8_t* d, int count);

// Colour pixels to B, G, R through `map` in one pass, the bytes of ToRgb then `map`: from
// interleaved pixels at `s` when `plane` is 0, else from three planes `plane` bytes apart. Does
// the leading pixels it has the instructions for, in steps of 32 or 64, and returns how many (0
// on processors without them); the caller finishes the rest.
int colourPixelsToBgr(dicom::ColourSamples colour, const std::uint8_t* s, std::size_t plane,
                      ByteShift map, std::uint8_t* d, int count);

// The colours of 8-bit indices as three 256-entry planes.
struct IndexColours {
  std::array<std::uint8_t, 256> blue{};
  std::array<std::uint8_t, 256> green{};
  std::array<std::uint8_t, 256> red{};
};

// 8-bit indices to their B, G, R colours; like colourPixelsToBgr, does the leading pixels it has
// the instructions for, in steps of 64, and returns how many.
int indexedPixelsToBgr(const std::uint8_t* indices, const IndexColours& colours, std::uint8_t* d,
                       int count);

}  // namespace velmora::viewer
