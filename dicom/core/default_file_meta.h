#pragma once
// The default file meta information: ten group-0002 elements in a fixed order, most of them
// empty, with implicit VR little endian as the transfer syntax. A file's meta values are read
// into these ten elements; the transfer syntax element is always at index 4.

#include <cstdint>
#include <string_view>

#include "dicom/core/dcm_elem.h"
#include "dicom/core/dcmelemfun.h"

namespace velmora::dicom {

inline constexpr int kMetaTransferSyntaxIndex = 4;

// The default meta: group length 100, version 00 01, "1.2.840.10008.1.2 " as the transfer
// syntax, the other seven elements empty; cursor on element 0.
TFileMeta MakeDefaultFileMeta();

// The meta group length: over every element whose element number is not 0000, VL + 12 for the
// long VRs and VL + 8 for the others.
int32_t MetaGroupLength(const TFileMeta& meta);
// Recomputes the group length into (0002,0000) (four little-endian bytes), when present.
void StoreMetaGroupLength(TFileMeta& meta);
// Replaces the value of the meta element `tag` (VL := value size, empty clears it) and
// recomputes the group length. False when the meta has no such element.
bool SetMetaValue(TFileMeta& meta, uint32_t tag, ByteVector value);
// A UID as the in-memory meta keeps it: padded with one blank to even length.
ByteVector PaddedUIDValue(std::string_view uid);
// A UID as files and command sets carry it: padded with one NUL to even length.
ByteVector WrittenUIDValue(std::string_view uid);
// A UI value about to be written: a trailing pad blank becomes the NUL the standard pads with,
// and an odd value gets one NUL.
void UseWrittenUIDPadding(ByteVector& value);

}  // namespace velmora::dicom
