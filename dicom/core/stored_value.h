#pragma once
// The value a gray sample stores: bits highBit - bitsStored + 1 .. highBit of the sample. The
// bits around it (the overlays of old files) are not part of it.

#include <cstdint>

namespace velmora::dicom {

// Whether a gray sample of `bitsAllocated` (8 or 16) bits may hold bits outside its stored
// value: bitsStored and highBit describe a value narrower than the sample or moved within it.
constexpr bool SamplesHoldOtherBits(int bitsAllocated, int samplesPerPixel, int bitsStored,
                                    int highBit) {
  const int bits = bitsAllocated == 16 ? 16 : (bitsAllocated == 8 && samplesPerPixel == 1 ? 8 : 0);
  return bits != 0 && bitsStored >= 1 && bitsStored <= bits && highBit >= bitsStored - 1 &&
         highBit < bits && !(bitsStored == bits && highBit == bits - 1);
}

// The stored value of `raw` (a layout SamplesHoldOtherBits accepts); sign-extended from bit
// bitsStored - 1 when `isSigned`.
constexpr std::int32_t StoredBitsOf(std::uint16_t raw, int bitsStored, int highBit, bool isSigned) {
  const unsigned shift = static_cast<unsigned>(highBit + 1 - bitsStored);
  const std::uint32_t mask = (1u << bitsStored) - 1u;
  const auto value = static_cast<std::int32_t>((raw >> shift) & mask);
  const std::int32_t signBit = std::int32_t{1} << (bitsStored - 1);
  return isSigned && (value & signBit) ? value - (signBit << 1) : value;
}

}  // namespace velmora::dicom
