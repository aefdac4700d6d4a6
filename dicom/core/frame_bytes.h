#pragma once
// Storage for the bytes of one frame. Growing it leaves the new bytes unset: the reader and the
// codecs fill a frame as soon as it is sized, so a large frame is written once instead of being
// zeroed first. Code that needs zeros asks for them.
//
// A vector over any allocator but std::allocator copies element by element (the standard
// library's bulk copy is kept for std::allocator), so the copies a frame makes of whole byte
// ranges (construction, copy, insert, assign, growth) are done here with memcpy.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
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

// Iterators over contiguous bytes: copied with memcpy.
template <typename It>
concept ContiguousByteIterator = std::contiguous_iterator<It> &&
                                     sizeof(std::iter_value_t<It>) == 1 &&
                                 std::is_trivially_copyable_v<std::iter_value_t<It>>;

class FrameBytes : public std::vector<uint8_t, UnsetAllocator<uint8_t>> {
  using Base = std::vector<uint8_t, UnsetAllocator<uint8_t>>;

 public:
  using Base::Base;
  FrameBytes() noexcept = default;
  FrameBytes(std::initializer_list<uint8_t> bytes) : FrameBytes(bytes.begin(), bytes.end()) {}
  template <ContiguousByteIterator It>
  FrameBytes(It first, It last) : Base(static_cast<size_type>(last - first)) {
    copyIn(data(), std::to_address(first), size());
  }
  FrameBytes(const FrameBytes& other) : Base(other.size()) { copyIn(data(), other.data(), size()); }
  FrameBytes(FrameBytes&&) noexcept = default;
  FrameBytes& operator=(const FrameBytes& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  FrameBytes& operator=(FrameBytes&&) noexcept = default;
  ~FrameBytes() = default;

  using Base::assign;
  template <ContiguousByteIterator It>
  void assign(It first, It last) {
    const auto n = static_cast<size_type>(last - first);
    const uint8_t* from = bytesOf(first);
    if (overlaps(from)) {
      Base::assign(first, last);
      return;
    }
    clear();
    reserve(n);
    Base::resize(n);
    copyIn(data(), from, n);
  }

  using Base::insert;
  template <ContiguousByteIterator It>
  iterator insert(const_iterator pos, It first, It last) {
    const auto at = static_cast<size_type>(pos - cbegin());
    const auto n = static_cast<size_type>(last - first);
    const uint8_t* from = bytesOf(first);
    if (overlaps(from)) return Base::insert(pos, first, last);
    const size_type old = size();
    grow(old + n);
    Base::resize(old + n);
    if (old > at) std::memmove(data() + at + n, data() + at, old - at);
    copyIn(data() + at, from, n);
    return begin() + static_cast<difference_type>(at);
  }

  void resize(size_type n) {
    grow(n);
    Base::resize(n);
  }
  void resize(size_type n, uint8_t value) {
    const size_type old = size();
    resize(n);
    if (n > old) std::memset(data() + old, value, n - old);
  }
  void reserve(size_type n) {
    if (n <= capacity()) return;
    FrameBytes bigger;
    bigger.Base::reserve(n);
    bigger.Base::resize(size());
    copyIn(bigger.data(), data(), size());
    Base::swap(bigger);
  }
  void push_back(uint8_t value) {
    grow(size() + 1);
    Base::push_back(value);
  }

 private:
  static void copyIn(uint8_t* to, const uint8_t* from, size_t n) {
    if (n > 0) std::memcpy(to, from, n);
  }
  template <typename It>
  static const uint8_t* bytesOf(It it) {
    return reinterpret_cast<const uint8_t*>(std::to_address(it));
  }
  bool overlaps(const uint8_t* p) const {
    return !empty() && std::less_equal<>{}(data(), p) && std::less<>{}(p, data() + capacity());
  }
  // Room for `n` bytes, growing geometrically as a vector does.
  void grow(size_type n) {
    if (n > capacity()) reserve(std::max(n, 2 * capacity()));
  }
};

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
