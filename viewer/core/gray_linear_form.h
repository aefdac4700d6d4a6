#pragma once
// The window table of 16-bit samples as a straight line, for rendering with vector arithmetic in
// place of one table look-up per pixel. A form is only handed out after it was checked against
// the table for every 16-bit sample value, signed or unsigned (-32768..65535), so a render through
// it writes exactly the bytes the table would.

#include <cstdint>
#include <optional>

namespace velmora::viewer {

// Entry v = trunc(max(min(fma(float(v + bias), scale, nudge), hi), lo)) XOR flip, the arithmetic
// of the vector kernel (a fused multiply-add, IEEE minimum and maximum, truncation).
struct GrayLinearForm {
  std::int32_t bias = 0;
  float scale = 0.0f;
  float nudge = 0.0f;
  float lo = 0.0f;
  float hi = 255.0f;
  std::uint8_t flip = 0;
};

// The ramp parameters the table was built from: entry v rises with (v - lowerEdge + 1) * 256 /
// width between darkest and brightest, reversed when `monochrome1`.
struct GrayRamp {
  std::int64_t lowerEdge = 0;
  double width = 0.0;
  std::uint8_t darkest = 0;
  std::uint8_t brightest = 255;
  bool monochrome1 = false;
  // The entries can differ from their neighbours only within first..last; outside, the table
  // holds the fill values. Defaults: the whole table.
  std::int64_t changesFirst = -65535;
  std::int64_t changesLast = 65535;
};

// A form equal to the table whose entry 0 is `entry0` for every value -32768..65535, or nothing
// when no such form was found (a window far narrower than the samples' precision) or the
// processor lacks the vector instructions (AVX2 and FMA).
std::optional<GrayLinearForm> findLinearForm(const std::uint8_t* entry0, const GrayRamp& ramp);

// The vector width a row is mapped with: the widest the processor has, or AVX2 alone (both write
// the same bytes; tests check each).
enum class LinearKernel { Widest, Avx2 };

// Maps the values of `count` little-endian 16-bit samples through the form into bytes. The value is
// bits highBit - bitsStored + 1 .. highBit of a sample, sign-extended when `isSigned`.
void mapLinearRow16(const std::uint8_t* samples, int count, std::uint8_t* out,
                    const GrayLinearForm& form, bool isSigned, int bitsStored = 16,
                    int highBit = 15, LinearKernel kernel = LinearKernel::Widest);

// True where the widest kernel uses 512-bit vectors (AVX-512 F and BW).
bool wideLinearKernelAvailable();

}  // namespace velmora::viewer
