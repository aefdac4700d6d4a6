#pragma once
// The largest difference between two frames of 8-bit or 16-bit little-endian samples.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace velmora::dicom::test {

inline int maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                         int bytesPerSample) {
  if (a.size() != b.size()) return 1 << 20;
  int worst = 0;
  const auto step = static_cast<size_t>(bytesPerSample);
  for (size_t i = 0; i + step <= a.size(); i += step) {
    const int va = bytesPerSample == 1 ? a[i] : a[i] | a[i + 1] << 8;
    const int vb = bytesPerSample == 1 ? b[i] : b[i] | b[i + 1] << 8;
    worst = std::max(worst, std::abs(va - vb));
  }
  return worst;
}

}  // namespace velmora::dicom::test
