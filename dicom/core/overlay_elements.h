#pragma once
// The overlay plane groups 6000-601E (even groups only) and the element numbers of a plane that
// the viewer draws and the writer keeps; a plane's tag is PackTag(group, element).

#include <cstdint>

namespace velmora::dicom::overlay {

inline constexpr std::uint16_t kFirstGroup = 0x6000;
inline constexpr std::uint16_t kLastGroup = 0x601E;
inline constexpr std::uint16_t kRows = 0x0010;
inline constexpr std::uint16_t kColumns = 0x0011;
inline constexpr std::uint16_t kFrames = 0x0015;
inline constexpr std::uint16_t kOrigin = 0x0050;
inline constexpr std::uint16_t kFrameOrigin = 0x0051;
inline constexpr std::uint16_t kBitsAllocated = 0x0100;
inline constexpr std::uint16_t kBitPosition = 0x0102;
inline constexpr std::uint16_t kData = 0x3000;

}  // namespace velmora::dicom::overlay
