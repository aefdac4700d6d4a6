/*
 * Named tag numbers and length sentinels used by the element readers and writers; each tag holds
 * its group in the high 16 bits and its element in the low 16, as PackTag builds it.
 */
#pragma once
// Tag numbers and special values used throughout the DICOM core.

#include <cstdint>

namespace velmora::dicom {

// In-memory value length of sequences, items and undefined-length data.
inline constexpr int32_t kUndefinedLength = -1;
// The same length as it is stored in a 32-bit length field.
inline constexpr uint32_t kUndefinedLengthField = 0xFFFFFFFFu;

// All three item and delimiter tags lie in kItemGroup, and the length readers let the two
// delimiters pass without a length check.
inline constexpr uint32_t kItemTag = 0xFFFEE000u;
inline constexpr uint32_t kItemDelimitationTag = 0xFFFEE00Du;
inline constexpr uint32_t kSequenceDelimitationTag = 0xFFFEE0DDu;
// Pixel Data may carry an undefined length, which the long length reader keeps as
// kUndefinedLength.
inline constexpr uint32_t kPixelDataTag = 0x7FE00010u;
inline constexpr uint32_t kFloatPixelDataTag = 0x7FE00008u;
inline constexpr uint32_t kDoubleFloatPixelDataTag = 0x7FE00009u;
inline constexpr uint32_t kTrailingPaddingTag = 0xFFFCFFFCu;
inline constexpr uint16_t kItemGroup = 0xFFFE;
inline constexpr uint16_t kMetaGroup = 0x0002;

// Every tag of this block lies in kMetaGroup.
inline constexpr uint32_t kMetaGroupLengthTag = 0x00020000u;
inline constexpr uint32_t kMediaStorageSOPClassUIDTag = 0x00020002u;
inline constexpr uint32_t kMediaStorageSOPInstanceUIDTag = 0x00020003u;
inline constexpr uint32_t kTransferSyntaxUIDTag = 0x00020010u;
inline constexpr uint32_t kImplementationClassUIDTag = 0x00020012u;

inline constexpr uint32_t kSOPClassUIDTag = 0x00080016u;
inline constexpr uint32_t kSOPInstanceUIDTag = 0x00080018u;

// The image geometry tags lie in group 0028, except the per-frame functional groups tag in group
// 5200.
inline constexpr uint32_t kSamplesPerPixelTag = 0x00280002u;
inline constexpr uint32_t kPhotometricTag = 0x00280004u;
inline constexpr uint32_t kPlanarConfigurationTag = 0x00280006u;
inline constexpr uint32_t kNumberOfFramesTag = 0x00280008u;
inline constexpr uint32_t kPerFrameFunctionalGroupsTag = 0x52009230u;
inline constexpr uint32_t kRowsTag = 0x00280010u;
inline constexpr uint32_t kColumnsTag = 0x00280011u;
inline constexpr uint32_t kBitsAllocatedTag = 0x00280100u;
inline constexpr uint32_t kBitsStoredTag = 0x00280101u;
inline constexpr uint32_t kHighBitTag = 0x00280102u;
inline constexpr uint32_t kPixelRepresentationTag = 0x00280103u;

}  // namespace velmora::dicom
