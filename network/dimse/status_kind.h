#pragma once
// What a DIMSE response status means for the request: done, done with a warning, or not done.

#include <cstdint>

namespace velmora::network {

enum class StatusKind { Success, Warning, Failure };

// 0000 success; 0001, 0107, 0116 and Bxxx warnings (the instance was stored); everything else,
// cancel (FE00) and values outside 16 bits included, a failure.
constexpr StatusKind statusKind(int32_t status) {
  if (status == 0) return StatusKind::Success;
  if (status == 0x0001 || status == 0x0107 || status == 0x0116 || (status & ~0x0FFF) == 0xB000)
    return StatusKind::Warning;
  return StatusKind::Failure;
}

}  // namespace velmora::network
