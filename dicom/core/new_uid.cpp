/*
 * Draws 128 random bits, marks them as a version 4 UUID and writes the number in decimal under the
 * 2.25 root.
 */
#include "dicom/core/new_uid.h"

#include <algorithm>
#include <random>

namespace velmora::dicom {

std::string NewInstanceUid() {
  std::random_device device;
  unsigned __int128 value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 32) | device();
  // Version 4 and the RFC 4122 variant.
  const unsigned __int128 one = 1;
  // The version nibble is bits 76-79: cleared, then bit 78 set, giving 0100.
  value &= ~(static_cast<unsigned __int128>(0xF) << 76);
  value |= one << 78;
  value &= ~(static_cast<unsigned __int128>(0x3) << 62);
  value |= one << 63;
  std::string digits;
  do {
    digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  // The digits were produced lowest first.
  std::reverse(digits.begin(), digits.end());
  return "2.25." + digits;
}

}  // namespace velmora::dicom
