#pragma once
// What a sample means: the value a gray sample stores (bits highBit - bitsStored + 1 .. highBit,
// signed or not; the bits around it, the overlays of old files, are not part of it) and the
// colour three samples stand for (RGB, or Y, Cb, Cr of the YBR photometric interpretations).
// Every reader and writer of samples goes through these.

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace velmora::dicom {

// Whether a gray sample of `bitsAllocated` (8 or 16) bits may hold bits outside its stored
// value: bitsStored and highBit describe a value narrower than the sample or moved within it.
constexpr bool SamplesHoldOtherBits(int bitsAllocated, int samplesPerPixel, int bitsStored,
                                    int highBit) {
  const int bits = bitsAllocated == 16 ? 16 : (bitsAllocated == 8 && samplesPerPixel == 1 ? 8 : 0);
  return bits != 0 && bitsStored >= 1 && bitsStored <= bits && highBit >= bitsStored - 1 &&
         highBit < bits && !(bitsStored == bits && highBit == bits - 1);
}

// How a gray sample of 8 or 16 bits holds its value.
class GraySamples {
 public:
  constexpr GraySamples() = default;
  // The value fills the sample unless SamplesHoldOtherBits accepts bitsStored and highBit.
  static constexpr GraySamples Of(int bitsAllocated, int bitsStored, int highBit, bool isSigned) {
    const int sample = bitsAllocated == 16 ? 16 : 8;
    GraySamples g;
    int width = sample;
    if (SamplesHoldOtherBits(bitsAllocated, 1, bitsStored, highBit)) {
      width = bitsStored;
      g.shift_ = static_cast<std::uint32_t>(highBit + 1 - bitsStored);
    }
    g.mask_ = (std::uint32_t{1} << width) - 1u;
    g.sampleMask_ = (std::uint32_t{1} << sample) - 1u;
    g.signBit_ = isSigned ? std::int32_t{1} << (width - 1) : 0;
    return g;
  }

  // The value `raw` stores, sign-extended from its top bit when signed.
  constexpr std::int32_t value(std::uint32_t raw) const {
    const auto v = static_cast<std::int32_t>((raw >> shift_) & mask_);
    return (v ^ signBit_) - signBit_;
  }
  // `raw` with its stored bits replaced by the low bits of `v`; the bits around them kept.
  constexpr std::uint32_t withValue(std::uint32_t raw, std::int32_t v) const {
    const std::uint32_t field = mask_ << shift_;
    return ((raw & ~field) | ((static_cast<std::uint32_t>(v) & mask_) << shift_)) & sampleMask_;
  }
  // Whether the value is the whole sample.
  constexpr bool wholeSample() const { return shift_ == 0 && mask_ == sampleMask_; }
  constexpr bool isSigned() const { return signBit_ != 0; }
  constexpr std::int32_t lowest() const { return -signBit_; }
  constexpr std::int32_t highest() const { return static_cast<std::int32_t>(mask_) - signBit_; }
  // Where the value sits, for loops that take many values out at once: (raw >> valueShift()) &
  // valueMask(), whose bit signBit() (0 when unsigned) is the sign.
  constexpr std::uint32_t valueShift() const { return shift_; }
  constexpr std::uint32_t valueMask() const { return mask_; }
  constexpr std::uint32_t signBit() const { return static_cast<std::uint32_t>(signBit_); }

 private:
  std::uint32_t shift_ = 0;
  std::uint32_t mask_ = 0xFFu;
  std::uint32_t sampleMask_ = 0xFFu;
  std::int32_t signBit_ = 0;
};

// The stored value of `raw` (a layout SamplesHoldOtherBits accepts); sign-extended from bit
// bitsStored - 1 when `isSigned`.
constexpr std::int32_t StoredBitsOf(std::uint16_t raw, int bitsStored, int highBit, bool isSigned) {
  return GraySamples::Of(16, bitsStored, highBit, isSigned).value(raw);
}

// What three 8-bit samples stand for.
enum class ColourSamples : std::uint8_t {
  Rgb,         // R, G, B
  YbrFull,     // Y, Cb, Cr over the full range (YBR_FULL, YBR_FULL_422)
  YbrPartial,  // Y 16..235, Cb and Cr 16..240 (YBR_PARTIAL_422, YBR_PARTIAL_420)
};

// By the photometric interpretation (blanks trimmed) of samples that no codec has converted.
constexpr ColourSamples ColourSamplesOf(std::string_view photometric) {
  if (photometric == "YBR_FULL" || photometric == "YBR_FULL_422") return ColourSamples::YbrFull;
  if (photometric == "YBR_PARTIAL_422" || photometric == "YBR_PARTIAL_420")
    return ColourSamples::YbrPartial;
  return ColourSamples::Rgb;
}

struct Rgb8 {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// The RGB colour of three samples (PS3.3 C.7.6.3.1.2), rounded and kept to 0..255; 16.16 fixed
// point.
constexpr Rgb8 ToRgb(ColourSamples colour, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  if (colour == ColourSamples::Rgb) return {a, b, c};
  const std::int32_t cb = std::int32_t{b} - 128;
  const std::int32_t cr = std::int32_t{c} - 128;
  std::int32_t y = std::int32_t{a} << 16;
  std::int32_t r = 0, g = 0, bl = 0;
  if (colour == ColourSamples::YbrFull) {
    r = 91881 * cr;                // 1.402
    g = -22554 * cb - 46802 * cr;  // 0.344136, 0.714136
    bl = 116130 * cb;              // 1.772
  } else {
    y = 76309 * (std::int32_t{a} - 16);  // 255 / 219
    r = 104597 * cr;                     // 1.596027
    g = -25675 * cb - 53279 * cr;        // 0.391762, 0.812968
    bl = 132201 * cb;                    // 2.017232
  }
  auto channel = [](std::int32_t v) {
    return static_cast<std::uint8_t>(std::clamp((v + 32768) >> 16, 0, 255));
  };
  return {channel(y + r), channel(y + g), channel(y + bl)};
}

}  // namespace velmora::dicom
