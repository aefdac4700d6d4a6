// How a file begins: preamble, "DICM" and file meta; a bare transfer syntax element; or a data
// set with nothing in front of it (its transfer syntax guessed).

#include <algorithm>
#include <cstring>

#include "dicom/core/dcm_data_dict.h"
#include "dicom/core/dcm_tags.h"
#include "dicom/core/default_file_meta.h"
#include "dicom/core/transfer_syntax.h"
#include "dicom/io/reader_parts.h"

namespace velmora::dicom::reader {

namespace {

// The preamble's size; the "DICM" prefix starts right after the preamble.
constexpr size_t kPrefixOffset = TFileMeta::kPreambleSize;  // "DICM"
constexpr size_t kMetaOffset = kPrefixOffset + 4;           // first meta element
// The value starts at byte 8 in both encodings: a 4-byte tag plus either a 2-byte VR and 2-byte
// length, or a 4-byte length.
constexpr size_t kBareTransferSyntaxValueOffset = 8;        // tag, VR or length, length

// Linear search returning the first element with the tag; null when the meta has no such element.
TDcmElem* findMetaElem(TFileMeta& meta, uint32_t tag) {
  for (TDcmElem& elem : meta.ElemList) {
    if (elem.Tag == tag) return &elem;
  }
  return nullptr;
}

// Copies the preamble, then reads elements from the first meta element while they belong to the
// meta group. Elements already in the default meta take the VR, length and value read from the
// file. Others are skipped by their length. The transfer syntax code comes from the UID captured
// on the way.
int readMetaGroup(const ParseInput& input, DcmCoreState& state, size_t& offset) {
  const ByteSpan bytes = input.bytes;
  const size_t fileSize = input.fileSize;
  state.HasFileMeta = true;
  std::copy_n(bytes.begin(), TFileMeta::kPreambleSize, state.FileMeta.Preamble.begin());
  offset = kMetaOffset;
  while (offset < fileSize) {
    const size_t tagStart = offset;
    const uint32_t tag = ReadTagLE(bytes, offset);
    if (GroupOfTag(tag) != kMetaGroup) {
      // Rewinds to the tag just read, so the body starts at the first element outside the meta
      // group.
      offset = tagStart;
      break;
    }
    std::string vr = ReadVR(bytes, offset);
    const int32_t vl = IsLongVR(vr) ? ReadLitLongVL_Disk(bytes, offset, tag, fileSize)
                                    : ReadLitShortVL_Disk(bytes, offset, tag, fileSize);
    if (vl == kUndefinedLength) {
      fail(DcmErrorCode::UndefinedLength, "Exception: meta element of undefined length.");
    }
    if (TDcmElem* elem = findMetaElem(state.FileMeta, tag)) {
      elem->VR = std::move(vr);
      elem->VL = vl;
      elem->VF.clear();  // a length of 0 leaves no value
      ReadValue(bytes, offset, *elem);
      if (tag == kTransferSyntaxUIDTag) state.TransferSyntaxUID = TrimBlanks(ElemValueToStr(*elem));
    } else {
      offset += static_cast<size_t>(vl);  // checked against the size by the length reader
    }
  }
  state.FileMeta.SetCurIndex(0);
  return TransferSyntaxCodeOfUID(state.TransferSyntaxUID);
}

int readBareTransferSyntax(const ParseInput& input, DcmCoreState& state, size_t& offset) {
  const ByteSpan bytes = input.bytes;
  const size_t fileSize = input.fileSize;
  size_t at = 4;
  // "UI" at bytes 4 and 5 marks explicit VR, with a 2-byte length at byte 6; otherwise a 4-byte
  // length follows the tag.
  const bool explicitVR = fileSize >= 6 && vrAt(bytes, 4) == "UI";
  const int32_t vl = explicitVR
                         ? (at = 6, ReadLitShortVL_Disk(bytes, at, kTransferSyntaxUIDTag, fileSize))
                         : ReadLitLongVL_Disk(bytes, at, kTransferSyntaxUIDTag, fileSize);
  if (vl == kUndefinedLength) {
    fail(DcmErrorCode::UndefinedLength, "Exception: meta element of undefined length.");
  }
  TDcmElem uid;
  uid.VL = vl;
  offset = kBareTransferSyntaxValueOffset;
  ReadValue(bytes, offset, uid);
  state.TransferSyntaxUID = TrimBlanks(ElemValueToStr(uid));
  return TransferSyntaxCodeOfUID(state.TransferSyntaxUID);
}

}  // namespace

// Resets the UID and the meta to defaults, and marks the state as having no file meta until
// readMetaGroup says otherwise. Three layouts are then tried in order: preamble and "DICM", a bare
// transfer syntax element, and a guessed bare data set.
int readFileMeta(const ParseInput& input, DcmCoreState& state, size_t& offset) {
  const ByteSpan bytes = input.bytes;
  const size_t fileSize = input.fileSize;
  size_t at = 0;
  const uint32_t t0 = ReadTagLE(bytes, at);
  state.TransferSyntaxUID.clear();
  CreateDefaultFileMeta(state);
  state.HasFileMeta = false;

  // Needs 6 bytes past the first meta element's start, in both the file and the held bytes, for
  // its tag and VR. The file is taken as Part 10 only when that VR matches the dictionary's VR for
  // the tag.
  if (fileSize >= kMetaOffset + 6 && bytes.size() >= kMetaOffset + 6 &&
      std::memcmp(bytes.data() + kPrefixOffset, "DICM", 4) == 0) {
    at = kMetaOffset;
    const uint32_t tag = ReadTagLE(bytes, at);
    if (vrAt(bytes, at) == GetVRByTag(tag)) return readMetaGroup(input, state, offset);
  }
  if (t0 == kTransferSyntaxUIDTag) return readBareTransferSyntax(input, state, offset);

  // The data set starts at the first byte. Only a native guess writes the UID into the state and
  // the meta; any other code is returned with the meta's UID left at its default.
  offset = 0;
  const int code = guessTransferSyntax(bytes, fileSize);
  if (IsNativeTransferSyntax(code)) {
    state.TransferSyntaxUID = UIDOfTransferSyntaxCode(code);
    SetMetaValue(state.FileMeta, kTransferSyntaxUIDTag, PaddedUIDValue(state.TransferSyntaxUID));
  }
  return code;
}

}  // namespace velmora::dicom::reader
