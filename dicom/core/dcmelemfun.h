#pragma once
// Helpers every reader, writer and access member uses: tag packing, text helpers, VR classes,
// value byte swapping, encoded sizes, and the byte-level readers and writers.
//
// Readers take the whole buffer and a running offset; every read is bounds-checked and raises
// DcmError instead of reading past the buffer. Writers write at a position in a byte vector,
// growing it as needed, and advance the position.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dicom/core/dcm_elem.h"

namespace velmora::dicom {

using ByteSpan = std::span<const uint8_t>;
using ByteVector = std::vector<uint8_t>;

// Tags.
constexpr uint32_t PackTag(uint16_t group, uint16_t element) {
  return (static_cast<uint32_t>(group) << 16) | element;
}
constexpr uint16_t GroupOfTag(uint32_t tag) { return static_cast<uint16_t>(tag >> 16); }
constexpr uint16_t ElementOfTag(uint32_t tag) { return static_cast<uint16_t>(tag & 0xFFFFu); }

// Text.
// Cuts at the first NUL, then drops leading and trailing blanks while more than one character
// remains (a text of blanks only comes back as one blank).
std::string TrimBlanks(std::string_view text);
// The first VL bytes of VF, one character per byte.
std::string ElemValueToStr(const TDcmElem& elem);
// `length` bytes as characters (at most the span's size); with `firstValue` the text ends
// before the first backslash.
std::string BufToStr(ByteSpan bytes, size_t length, bool firstValue);

// VR classes.
bool IsTextVR(std::string_view vr);
// VRs written with two reserved bytes and a 32-bit length in explicit VR:
// OB, OD, OF, OL, OV, OW, SQ, SV, UC, UN, UR, UT, UV.
bool IsLongVR(std::string_view vr);
// Size in explicit VR little endian: VL + 12 for the long VRs, VL + 8 for the others.
int32_t ElemEncodedSize(const TDcmElem& elem);
// The value length a writer puts in the length field: an odd length rounded up to even (the
// value gets one pad byte), an undefined one 0; 0 for the two delimiters, whatever length field
// they were read with.
int64_t WrittenValueLength(const TDcmElem& elem);
// The byte that pads an odd value of `vr`: a blank for text, NUL for UIDs and binary values.
uint8_t ValuePadByte(std::string_view vr);
// A copy of the value with the bytes of each number reversed by the VR's unit size
// (2: OW, SS, US, XS and each half of an AT; 4: FL, OF, OL, SL, UL; 8: FD, OD, OV, SV, UV).
// A tail shorter than one unit stays as it is.
ByteVector SwapValueBytes(std::string_view vr, int32_t vl, const ByteVector& vf);

// Byte readers: read at `offset`, advance it; raise DcmError (Truncated) past the buffer.
uint32_t ReadTagLE(ByteSpan bytes, size_t& offset);
uint32_t ReadTagBE(ByteSpan bytes, size_t& offset);
// Two characters; +2 more for the reserved bytes of a long VR.
std::string ReadVR(ByteSpan bytes, size_t& offset);
uint16_t ReadUInt16LE(ByteSpan bytes, size_t& offset);
uint32_t ReadUInt32LE(ByteSpan bytes, size_t& offset);
uint16_t ReadUInt16BE(ByteSpan bytes, size_t& offset);
uint32_t ReadUInt32BE(ByteSpan bytes, size_t& offset);

// Length readers: the length is checked against `fileSize` (the value may end exactly there).
// Short lengths of the two delimiters pass unchecked. Long lengths pass unchecked when
// undefined for pixel data, an item or a tag whose dictionary VR is SQ or UN, and always for
// the two delimiters. A failed check raises DcmError (LengthCheck) with the reader's text.
int32_t ReadLitShortVL_Disk(ByteSpan bytes, size_t& offset, uint32_t tag, size_t fileSize);
int32_t ReadLitLongVL_Disk(ByteSpan bytes, size_t& offset, uint32_t tag, size_t fileSize);
int32_t ReadBigShortVL_Disk(ByteSpan bytes, size_t& offset, uint32_t tag, size_t fileSize);
int32_t ReadBigLongVL_Disk(ByteSpan bytes, size_t& offset, uint32_t tag, size_t fileSize);

// Copies elem.VL bytes into elem.VF and advances; VL 0 changes nothing. Raises DcmError for an
// undefined length or a value past the buffer.
void ReadValue(ByteSpan bytes, size_t& offset, TDcmElem& elem);

// Byte writers: write at `pos` (growing `out` when needed) and advance it.
void WriteTagLE(ByteVector& out, size_t& pos, uint32_t tag);
void WriteTagBE(ByteVector& out, size_t& pos, uint32_t tag);
// The two characters, and two zero bytes after a long VR.
void WriteVR(ByteVector& out, size_t& pos, std::string_view vr);
void WriteUInt16LE(ByteVector& out, size_t& pos, uint16_t value);
void WriteUInt32LE(ByteVector& out, size_t& pos, uint32_t value);
void WriteUInt16BE(ByteVector& out, size_t& pos, uint16_t value);
void WriteUInt32BE(ByteVector& out, size_t& pos, uint32_t value);
// VL bytes of the value; swapped first when the source and target transfer syntax codes differ
// and one of them is explicit VR big endian. VL 0 (or undefined) writes nothing.
void WriteValue(ByteVector& out, size_t& pos, std::string_view vr, int32_t vl, int sourceCode,
                int targetCode, const ByteVector& vf);

}  // namespace velmora::dicom
