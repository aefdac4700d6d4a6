// The transfer syntax of a data set without meta, from its first three elements. The
// dictionary's rules come first; a data set whose first element the dictionary does not know
// (a private or newer element, as our own writer may put first) is then judged by its shape.

#include <algorithm>
#include <iterator>
#include <string_view>

#include "dicom/core/dcm_data_dict.h"
#include "dicom/core/dcm_tags.h"
#include "dicom/core/transfer_syntax.h"
#include "dicom/io/reader_parts.h"

namespace velmora::dicom::reader {

namespace {

constexpr int kNoMatch = 0;
// Data set elements start at group 0008; groups below hold commands, meta and directories.
constexpr uint16_t kFirstDataSetGroup = 0x0008;

bool isStandardVR(std::string_view vr) {
  static constexpr std::string_view kVRs[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FD", "FL",
                                              "IS", "LO", "LT", "OB", "OD", "OF", "OL", "OV", "OW",
                                              "PN", "SH", "SL", "SQ", "SS", "ST", "SV", "TM", "UC",
                                              "UI", "UL", "UN", "UR", "US", "UT", "UV"};
  return std::find(std::begin(kVRs), std::end(kVRs), vr) != std::end(kVRs);
}

// An element the dictionary does not know (a private element, or a group it lacks) may carry any
// standard VR; a known one must carry the dictionary's.
bool vrFits(uint32_t tag, std::string_view vr, bool lenient) {
  const bool knownGroup = IsKnownGroup(GroupOfTag(tag));
  if (knownGroup && GetVRByTag(tag) == vr) return true;
  return lenient && (!knownGroup || GetVRByTag(tag) == "UN") && isStandardVR(vr);
}

// Walks up to three explicit-VR elements; the first has passed its test already.
int guessExplicit(ByteSpan bytes, size_t fileSize, bool bigEndian, int answer, bool lenient) {
  size_t pos = 0;
  uint32_t previous = 0;
  for (int i = 0; i < 3; ++i) {
    if (lenient && i > 0 && pos == fileSize) return answer;  // a data set of fewer elements
    size_t at = pos;
    const uint32_t tag = bigEndian ? ReadTagBE(bytes, at) : ReadTagLE(bytes, at);
    if (i > 0) {
      if (tag == kItemTag) return answer;
      if (lenient && tag <= previous) return kNoMatch;
      if (!vrFits(tag, vrAt(bytes, at), lenient)) return kNoMatch;
      if (i == 2) return answer;
    }
    previous = tag;
    const std::string_view vr = vrAt(bytes, at);
    uint64_t length;
    if (IsLongVR(vr)) {
      at += 4;
      length = bigEndian ? ReadUInt32BE(bytes, at) : ReadUInt32LE(bytes, at);
    } else {
      at += 2;
      length = bigEndian ? ReadUInt16BE(bytes, at) : ReadUInt16LE(bytes, at);
    }
    if (vr == "SQ" || (lenient && vr == "UN" && length == kUndefinedLengthField)) {
      length = 0;  // step into the sequence
    } else if (at + length > fileSize) {
      return kNoMatch;
    }
    pos = at + length;
  }
  return answer;
}

int guessImplicit(ByteSpan bytes, size_t fileSize, bool lenient) {
  size_t pos = 0;
  uint32_t previous = 0;
  for (int i = 0; i < 3; ++i) {
    if (lenient && i > 0 && pos == fileSize) return kImplicitVRLittleEndian;
    size_t at = pos;
    const uint32_t tag = ReadTagLE(bytes, at);
    if (i > 0) {
      if (tag == kItemTag) return kImplicitVRLittleEndian;
      if (lenient ? tag <= previous : !IsKnownGroup(GroupOfTag(tag))) return kNoMatch;
      if (i == 2) return kImplicitVRLittleEndian;
    }
    previous = tag;
    uint64_t length = ReadUInt32LE(bytes, at);
    if (GetVRByTag(tag) == "SQ" || (lenient && length == kUndefinedLengthField)) {
      length = 0;
    } else if (at + length > fileSize) {
      return kNoMatch;
    }
    pos = at + length;
  }
  return kImplicitVRLittleEndian;
}

}  // namespace

std::string_view vrAt(ByteSpan bytes, size_t offset) {
  size_t at = offset;
  ReadUInt16LE(bytes, at);  // bounds check of the two characters
  return std::string_view(reinterpret_cast<const char*>(bytes.data() + offset), 2);
}

int guessTransferSyntax(ByteSpan bytes, size_t fileSize) {
  size_t at = 0;
  const uint32_t t1 = ReadTagLE(bytes, at);
  at = 0;
  const uint32_t b1 = ReadTagBE(bytes, at);
  const std::string_view r1 = vrAt(bytes, 4);
  // The dictionary's rules; where the second or third element is one the dictionary does not know
  // (a private creator after the first element), the same byte order judged by its shape.
  if (IsKnownGroup(GroupOfTag(t1)) && GetVRByTag(t1) == r1) {
    if (const int code = guessExplicit(bytes, fileSize, false, kExplicitVRLittleEndian, false))
      return code;
    return guessExplicit(bytes, fileSize, false, kExplicitVRLittleEndian, true);
  }
  if (IsKnownGroup(GroupOfTag(b1)) && GetVRByTag(b1) == r1) {
    if (const int code = guessExplicit(bytes, fileSize, true, kExplicitVRBigEndian, false))
      return code;
    return guessExplicit(bytes, fileSize, true, kExplicitVRBigEndian, true);
  }
  if (IsKnownGroup(GroupOfTag(t1))) {
    if (const int code = guessImplicit(bytes, fileSize, false)) return code;
    return guessImplicit(bytes, fileSize, true);
  }

  // The first element is not in the dictionary: judge the three elements by their shape.
  if (isStandardVR(r1)) {
    if (GroupOfTag(t1) >= kFirstDataSetGroup && GetVRByTag(t1) == "UN") {
      if (const int code = guessExplicit(bytes, fileSize, false, kExplicitVRLittleEndian, true))
        return code;
    }
    if (GroupOfTag(b1) >= kFirstDataSetGroup && GetVRByTag(b1) == "UN") {
      if (const int code = guessExplicit(bytes, fileSize, true, kExplicitVRBigEndian, true))
        return code;
    }
    return kNoMatch;
  }
  if (GroupOfTag(t1) >= kFirstDataSetGroup && GroupOfTag(t1) != kItemGroup) {
    return guessImplicit(bytes, fileSize, true);
  }
  return kNoMatch;
}

}  // namespace velmora::dicom::reader
