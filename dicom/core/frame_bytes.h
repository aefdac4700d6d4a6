#pragma once
// Storage for the bytes of one frame. Growing it leaves the new bytes unset: the reader and the
// codecs fill a frame as soon as it is sized, so a large frame is written once instead of being
// zeroed first. Code that needs zeros asks for them.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

namespace velmora::dicom {

template <typename T>
class UnsetAllocator : public std::allocator<T> {
 public:
  template <typename U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() noexcept = default;
  template <typename U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}

  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using FrameBytes = std::vector<uint8_t, UnsetAllocator<uint8_t>>;
using FrameBuffers = std::vector<FrameBytes>;

// A frame equals the same bytes in any other vector.
inline bool operator==(const FrameBytes& a, const std::vector<uint8_t>& b) {
  return std::ranges::equal(a, b);
}
inline bool operator==(const FrameBuffers& a, const std::vector<std::vector<uint8_t>>& b) {
  return std::ranges::equal(
      a, b, [](const FrameBytes& x, const std::vector<uint8_t>& y) { return x == y; });
}

// A frame holding a copy of `bytes`.
inline FrameBytes ToFrameBytes(std::span<const uint8_t> bytes) {
  return FrameBytes(bytes.begin(), bytes.end());
}

}  // namespace velmora::dicom
