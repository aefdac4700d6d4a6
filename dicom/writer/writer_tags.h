#pragma once
// Tags the writer reads or sets beyond those of the core.

#include <cstdint>

namespace velmora::dicom {

inline constexpr uint32_t kSOPClassUIDTag = 0x00080016u;
inline constexpr uint32_t kSOPInstanceUIDTag = 0x00080018u;
inline constexpr uint32_t kMediaStorageSOPClassUIDTag = 0x00020002u;
inline constexpr uint32_t kMediaStorageSOPInstanceUIDTag = 0x00020003u;
inline constexpr uint32_t kImplementationClassUIDTag = 0x00020012u;
inline constexpr uint32_t kPhotometricTag = 0x00280004u;
inline constexpr uint32_t kPlanarConfigurationTag = 0x00280006u;
inline constexpr uint32_t kBitsStoredTag = 0x00280101u;
inline constexpr uint32_t kPixelRepresentationTag = 0x00280103u;

}  // namespace velmora::dicom
