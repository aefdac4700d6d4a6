/*
 * Byte-level reading and writing of data elements. Every reader goes through need(), which throws
 * DcmError Truncated before any byte past the span is touched. Every writer goes through room(),
 * which grows the output first. The length readers then check a length against the file size, and
 * the VR class tests switch on the two letters packed into one number by vrKey.
 */
#include "dicom/core/dcmelemfun.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "dicom/core/byte_order.h"
#include "dicom/core/dcm_data_dict.h"
#include "dicom/core/dcm_error.h"
#include "dicom/core/dcm_tags.h"
#include "dicom/core/transfer_syntax.h"

namespace velmora::dicom {

namespace {

// Packs the letters as first << 8 | second; any string not exactly two characters long, such as
// the empty VR of an item, gives 0 and matches no case.
constexpr uint16_t vrKey(std::string_view vr) {
  return vr.size() == 2 ? static_cast<uint16_t>((static_cast<uint8_t>(vr[0]) << 8) |
                                                static_cast<uint8_t>(vr[1]))
                        : 0;
}
constexpr uint16_t vrKey(char a, char b) {
  return static_cast<uint16_t>((static_cast<uint8_t>(a) << 8) | static_cast<uint8_t>(b));
}

[[noreturn]] void throwTruncated() {
  throw DcmError(DcmErrorCode::Truncated, "Exception: read past the end of the data.");
}

const uint8_t* need(ByteSpan bytes, size_t offset, size_t n) {
  // Compares offset with the size before subtracting, so offset + n is never formed and cannot
  // wrap.
  if (offset > bytes.size() || bytes.size() - offset < n) throwTruncated();
  return bytes.data() + offset;
}

uint8_t* room(ByteVector& out, size_t pos, size_t n) {
  // Only grows; a pos beyond the end leaves a zero-filled gap from resize.
  if (out.size() < pos + n) out.resize(pos + n);
  return out.data() + pos;
}

// The value starting at `offset` with `vl` bytes ends within `fileSize`.
bool fits(size_t offset, uint64_t vl, size_t fileSize) {
  // A value ending exactly at fileSize fits; offset is tested first so the subtraction cannot
  // wrap.
  return offset <= fileSize && vl <= fileSize - offset;
}

bool isDelimiter(uint32_t tag) {
  return tag == kItemDelimitationTag || tag == kSequenceDelimitationTag;
}

// The words beside a length check's fixed text.
std::string longerThanFile(uint32_t tag, uint64_t vl, size_t offset, size_t fileSize) {
  char text[160];
  // The bytes left are reported as 0 once offset is past fileSize.
  std::snprintf(text, sizeof text,
                "The value of element (%04X,%04X) is %llu bytes long, longer than the %llu bytes "
                "left in the file.",
                tag >> 16, tag & 0xFFFFu, static_cast<unsigned long long>(vl),
                static_cast<unsigned long long>(offset <= fileSize ? fileSize - offset : 0));
  return text;
}

// A 16-bit length is never undefined and always fits int32_t, so it returns unchanged once the
// value fits; delimiters skip the check.
int32_t checkShort(uint16_t vl, size_t offset, uint32_t tag, size_t fileSize, const char* message) {
  if (!isDelimiter(tag) && !fits(offset, vl, fileSize)) {
    throw DcmError(DcmErrorCode::LengthCheck, message, longerThanFile(tag, vl, offset, fileSize));
  }
  return vl;
}

// Delimiters return first. An undefined field becomes kUndefinedLength only for pixel data, items
// and dictionary SQ or UN tags; any other undefined field exceeds INT32_MAX and raises
// LengthCheck.
int32_t checkLong(uint32_t vl, size_t offset, uint32_t tag, size_t fileSize, const char* message) {
  if (isDelimiter(tag)) return static_cast<int32_t>(vl);
  if (vl == kUndefinedLengthField) {
    if (tag == kPixelDataTag || tag == kItemTag) return kUndefinedLength;
    const std::string_view dictVR = GetVRByTag(tag);
    if (dictVR == "SQ" || dictVR == "UN") return kUndefinedLength;
  }
  if (vl > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
      !fits(offset, vl, fileSize)) {
    throw DcmError(DcmErrorCode::LengthCheck, message, longerThanFile(tag, vl, offset, fileSize));
  }
  return static_cast<int32_t>(vl);
}

// Bytes per number for swapping; every other VR, text, OB and UN among them, counts 1 and is never
// swapped.
int unitOfVR(std::string_view vr) {
  switch (vrKey(vr)) {
    case vrKey('O', 'W'):
    case vrKey('S', 'S'):
    case vrKey('U', 'S'):
    case vrKey('X', 'S'):
    case vrKey('A', 'T'):
      return 2;
    case vrKey('F', 'L'):
    case vrKey('O', 'F'):
    case vrKey('O', 'L'):
    case vrKey('S', 'L'):
    case vrKey('U', 'L'):
      return 4;
    case vrKey('F', 'D'):
    case vrKey('O', 'D'):
    case vrKey('O', 'V'):
    case vrKey('S', 'V'):
    case vrKey('U', 'V'):
      return 8;
    default:
      return 1;
  }
}

}  // namespace

// Example: "  AB  " gives "AB", and "   " gives " " since trimming stops at one character.
std::string TrimBlanks(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  while (text.size() > 1 && text.front() == ' ') text.remove_prefix(1);
  while (text.size() > 1 && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

std::string ElemValueToStr(const TDcmElem& elem) {
  if (elem.VL <= 0) return {};
  // A VF shorter than VL yields only the bytes it has.
  const size_t n = std::min(static_cast<size_t>(elem.VL), elem.VF.size());
  return std::string(reinterpret_cast<const char*>(elem.VF.data()), n);
}

std::string BufToStr(ByteSpan bytes, size_t length, bool firstValue) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()),
                        std::min(length, bytes.size()));
  // Without a backslash the whole text stays; "ORIGINAL\PRIMARY" gives "ORIGINAL".
  if (firstValue) text = text.substr(0, text.find('\\'));
  return std::string(text);
}

bool IsTextVR(std::string_view vr) {
  switch (vrKey(vr)) {
    case vrKey('A', 'E'):
    case vrKey('A', 'S'):
    case vrKey('C', 'S'):
    case vrKey('D', 'A'):
    case vrKey('D', 'S'):
    case vrKey('D', 'T'):
    case vrKey('I', 'S'):
    case vrKey('L', 'O'):
    case vrKey('L', 'T'):
    case vrKey('P', 'N'):
    case vrKey('S', 'H'):
    case vrKey('S', 'T'):
    case vrKey('T', 'M'):
    case vrKey('U', 'I'):
    case vrKey('U', 'T'):
      return true;
    default:
      return false;
  }
}

bool IsLongVR(std::string_view vr) {
  switch (vrKey(vr)) {
    case vrKey('O', 'B'):
    case vrKey('O', 'D'):
    case vrKey('O', 'F'):
    case vrKey('O', 'L'):
    case vrKey('O', 'V'):
    case vrKey('O', 'W'):
    case vrKey('S', 'Q'):
    case vrKey('S', 'V'):
    case vrKey('U', 'C'):
    case vrKey('U', 'N'):
    case vrKey('U', 'R'):
    case vrKey('U', 'T'):
    case vrKey('U', 'V'):
      return true;
    default:
      return false;
  }
}

// Example: US with VL 2 takes 10 bytes, OB with VL 4 takes 16.
int32_t ElemEncodedSize(const TDcmElem& elem) { return elem.VL + (IsLongVR(elem.VR) ? 12 : 8); }

ByteVector SwapValueBytes(std::string_view vr, int32_t vl, const ByteVector& vf) {
  ByteVector out(vf);
  const int unit = unitOfVR(vr);
  if (unit == 1 || vl <= 0) return out;
  // Only the first min(VL, VF size) bytes are swapped: OW with VL 5 swaps bytes 0-1 and 2-3 and
  // keeps byte 4.
  const size_t n = std::min(static_cast<size_t>(vl), out.size());
  SwapUnits(std::span<uint8_t>(out.data(), n), static_cast<size_t>(unit));
  return out;
}

uint16_t ReadUInt16LE(ByteSpan bytes, size_t& offset) {
  const uint8_t* p = need(bytes, offset, 2);
  offset += 2;
  return LoadUInt16(p, false);
}

uint32_t ReadUInt32LE(ByteSpan bytes, size_t& offset) {
  const uint8_t* p = need(bytes, offset, 4);
  offset += 4;
  return LoadUInt32(p, false);
}

uint16_t ReadUInt16BE(ByteSpan bytes, size_t& offset) {
  const uint8_t* p = need(bytes, offset, 2);
  offset += 2;
  return LoadUInt16(p, true);
}

uint32_t ReadUInt32BE(ByteSpan bytes, size_t& offset) {
  const uint8_t* p = need(bytes, offset, 4);
  offset += 4;
  return LoadUInt32(p, true);
}

// Group is read before element: stored 28 00 10 00 reads as 0x00280010. A tag cut after its group
// has already advanced offset by 2 when need() throws.
uint32_t ReadTagLE(ByteSpan bytes, size_t& offset) {
  const uint16_t group = ReadUInt16LE(bytes, offset);
  return PackTag(group, ReadUInt16LE(bytes, offset));
}

uint32_t ReadTagBE(ByteSpan bytes, size_t& offset) {
  const uint16_t group = ReadUInt16BE(bytes, offset);
  return PackTag(group, ReadUInt16BE(bytes, offset));
}

// The whole field (4 bytes for a long VR) is checked before offset moves; the two reserved bytes
// are skipped unread.
std::string ReadVR(ByteSpan bytes, size_t& offset) {
  const uint8_t* p = need(bytes, offset, 2);
  std::string vr{static_cast<char>(p[0]), static_cast<char>(p[1])};
  const size_t size = IsLongVR(vr) ? 4 : 2;
  need(bytes, offset, size);
  offset += size;
  return vr;
}

int32_t ReadLitShortVL_Disk(ByteSpan bytes, size_t& offset, uint32_t tag, size_t fileSize) {
  const uint16_t vl = ReadUInt16LE(bytes, offset);
  // Checked from the offset just after the length field, where the value starts.
  return checkShort(vl, offset, tag, fileSize, kReadLitShortVLMessage);
}

int32_t ReadLitLongVL_Disk(ByteSpan bytes, size_t& offset, uint32_t tag, size_t fileSize) {
  const uint32_t vl = ReadUInt32LE(bytes, offset);
  return checkLong(vl, offset, tag, fileSize, kReadLitLongVLMessage);
}

int32_t ReadBigShortVL_Disk(ByteSpan bytes, size_t& offset, uint32_t tag, size_t fileSize) {
  const uint16_t vl = ReadUInt16BE(bytes, offset);
  return checkShort(vl, offset, tag, fileSize, kReadBigShortVLMessage);
}

int32_t ReadBigLongVL_Disk(ByteSpan bytes, size_t& offset, uint32_t tag, size_t fileSize) {
  const uint32_t vl = ReadUInt32BE(bytes, offset);
  return checkLong(vl, offset, tag, fileSize, kReadBigLongVLMessage);
}

void ReadValue(ByteSpan bytes, size_t& offset, TDcmElem& elem) {
  // VL 0 leaves any earlier VF untouched; a negative VL has no byte count to copy.
  if (elem.VL == 0) return;
  if (elem.VL < 0) {
    throw DcmError(DcmErrorCode::UndefinedLength, "Exception: undefined length of a value.");
  }
  const size_t n = static_cast<size_t>(elem.VL);
  const uint8_t* p = need(bytes, offset, n);
  elem.VF.assign(p, p + n);
  offset += n;
}

int64_t WrittenValueLength(const TDcmElem& elem) {
  if (elem.VR.empty() && isDelimiter(elem.Tag)) return 0;
  if (elem.VL <= 0) return 0;
  // Example: VL 5 gives 6 and VL 6 stays 6; the int64_t result cannot overflow even at INT32_MAX.
  return int64_t{elem.VL} + (elem.VL % 2);
}

// UI is a text VR yet pads with NUL: CS pads with a blank, UI and OB with 0.
uint8_t ValuePadByte(std::string_view vr) { return IsTextVR(vr) && vr != "UI" ? ' ' : 0; }

void WriteUInt16LE(ByteVector& out, size_t& pos, uint16_t value) {
  StoreUInt16(room(out, pos, 2), value, false);
  pos += 2;
}

void WriteUInt32LE(ByteVector& out, size_t& pos, uint32_t value) {
  StoreUInt32(room(out, pos, 4), value, false);
  pos += 4;
}

void WriteUInt16BE(ByteVector& out, size_t& pos, uint16_t value) {
  StoreUInt16(room(out, pos, 2), value, true);
  pos += 2;
}

void WriteUInt32BE(ByteVector& out, size_t& pos, uint32_t value) {
  StoreUInt32(room(out, pos, 4), value, true);
  pos += 4;
}

// Each half goes out in the chosen byte order, so kRowsTag written little endian is 28 00 10 00.
void WriteTagLE(ByteVector& out, size_t& pos, uint32_t tag) {
  WriteUInt16LE(out, pos, GroupOfTag(tag));
  WriteUInt16LE(out, pos, ElementOfTag(tag));
}

void WriteTagBE(ByteVector& out, size_t& pos, uint32_t tag) {
  WriteUInt16BE(out, pos, GroupOfTag(tag));
  WriteUInt16BE(out, pos, ElementOfTag(tag));
}

void WriteVR(ByteVector& out, size_t& pos, std::string_view vr) {
  const bool isLong = IsLongVR(vr);
  uint8_t* p = room(out, pos, isLong ? 4 : 2);
  // An empty VR becomes two blanks and counts as short.
  p[0] = vr.size() > 0 ? static_cast<uint8_t>(vr[0]) : ' ';
  p[1] = vr.size() > 1 ? static_cast<uint8_t>(vr[1]) : ' ';
  if (isLong) p[2] = p[3] = 0;
  pos += isLong ? 4 : 2;
}

void WriteValue(ByteVector& out, size_t& pos, std::string_view vr, int32_t vl, int sourceCode,
                int targetCode, const ByteVector& vf) {
  if (vl <= 0) return;
  // Swaps only when exactly one side is kExplicitVRBigEndian; two different codes that are both
  // not it copy unchanged.
  const bool swap = sourceCode != targetCode &&
                    (sourceCode == kExplicitVRBigEndian || targetCode == kExplicitVRBigEndian);
  // A swapped copy is made only when needed; otherwise value refers to vf itself.
  const ByteVector swapped = swap ? SwapValueBytes(vr, vl, vf) : ByteVector{};
  const ByteVector& value = swap ? swapped : vf;
  const size_t n = static_cast<size_t>(vl);
  uint8_t* p = room(out, pos, n);
  const size_t have = std::min(n, value.size());
  if (have > 0) std::memcpy(p, value.data(), have);
  std::memset(p + have, 0, n - have);  // a value shorter than its length is padded with zeros
  pos += n;
}

}  // namespace velmora::dicom
