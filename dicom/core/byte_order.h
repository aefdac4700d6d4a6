#pragma once
// The one byte-order helper: numbers loaded from and stored to bytes in either order, and the
// bytes of each sample of a buffer reversed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora::dicom {

inline uint16_t LoadUInt16(const uint8_t* p, bool bigEndian) {
  return bigEndian ? static_cast<uint16_t>((p[0] << 8) | p[1])
                   : static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t LoadUInt32(const uint8_t* p, bool bigEndian) {
  return bigEndian ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) |
                         uint32_t{p[3]}
                   : uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                         (uint32_t{p[3]} << 24);
}

inline void StoreUInt16(uint8_t* p, uint16_t value, bool bigEndian) {
  p[bigEndian ? 0 : 1] = static_cast<uint8_t>(value >> 8);
  p[bigEndian ? 1 : 0] = static_cast<uint8_t>(value);
}

inline void StoreUInt32(uint8_t* p, uint32_t value, bool bigEndian) {
  for (int i = 0; i < 4; ++i) {
    p[bigEndian ? 3 - i : i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// Reverses the bytes of each `unit`-byte sample of `from` into `to` (the same size; may be the
// same buffer). A tail shorter than one unit is copied as it is.
inline void SwapUnits(std::span<const uint8_t> from, std::span<uint8_t> to, size_t unit) {
  const size_t n = std::min(from.size(), to.size());
  size_t i = 0;
  if (unit == 2) {
    for (; i + 2 <= n; i += 2) {
      const uint8_t a = from[i];
      to[i] = from[i + 1];
      to[i + 1] = a;
    }
  } else if (unit > 2) {
    for (; i + unit <= n; i += unit) {
      if (from.data() == to.data()) {
        std::reverse(to.begin() + static_cast<ptrdiff_t>(i),
                     to.begin() + static_cast<ptrdiff_t>(i + unit));
      } else {
        std::reverse_copy(from.begin() + static_cast<ptrdiff_t>(i),
                          from.begin() + static_cast<ptrdiff_t>(i + unit),
                          to.begin() + static_cast<ptrdiff_t>(i));
      }
    }
  }
  if (from.data() != to.data())
    std::copy(from.begin() + static_cast<ptrdiff_t>(i), from.begin() + static_cast<ptrdiff_t>(n),
              to.begin() + static_cast<ptrdiff_t>(i));
}

inline void SwapUnits(std::span<uint8_t> bytes, size_t unit) { SwapUnits(bytes, bytes, unit); }

}  // namespace velmora::dicom
