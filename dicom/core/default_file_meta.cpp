/*
 * Builds the group-0002 file meta as a fixed list of ten tagged elements and keeps its group
 * length element in step with their values. SetMetaValue is the one way values change here: it
 * stores the bytes and then calls StoreMetaGroupLength, which sums MetaGroupLength over every
 * element but the group length itself. The UID helpers give the two paddings a UI value can have:
 * a blank for the in-memory meta, a NUL for written data.
 */
#include "dicom/core/default_file_meta.h"

#include "dicom/core/dcm_tags.h"
#include "dicom/core/transfer_syntax.h"

namespace velmora::dicom {

namespace {

struct DefaultMetaRow {
  uint16_t element;
  const char* vr;
};

constexpr DefaultMetaRow kDefaultMeta[] = {
    {0x0000, "UL"}, {0x0001, "OB"}, {0x0002, "UI"}, {0x0003, "UI"}, {0x0010, "UI"},
    {0x0012, "UI"}, {0x0013, "SH"}, {0x0016, "AE"}, {0x0100, "UI"}, {0x0102, "OB"},
};

}  // namespace

TFileMeta MakeDefaultFileMeta() {
  TFileMeta meta;
  meta.ElemList.reserve(std::size(kDefaultMeta));
  for (const DefaultMetaRow& row : kDefaultMeta) {
    TDcmElem elem;
    elem.Tag = PackTag(kMetaGroup, row.element);
    elem.VR = row.vr;
    meta.ElemList.push_back(std::move(elem));
  }
  // The four bytes are only a placeholder: SetMetaValue ends with StoreMetaGroupLength, which
  // rewrites them with the computed sum, and each later SetMetaValue recomputes it again.
  SetMetaValue(meta, kMetaGroupLengthTag, ByteVector{0, 0, 0, 0});
  SetMetaValue(meta, PackTag(kMetaGroup, 0x0001), ByteVector{0x00, 0x01});
  SetMetaValue(meta, kTransferSyntaxUIDTag, PaddedUIDValue(kImplicitVRLittleEndianUID));
  meta.SetCurIndex(0);
  return meta;
}

int32_t MetaGroupLength(const TFileMeta& meta) {
  int32_t length = 0;
  for (const TDcmElem& elem : meta.ElemList) {
    // The group length element is left out because it does not count itself.
    if (ElementOfTag(elem.Tag) != 0x0000) length += ElemEncodedSize(elem);
  }
  return length;
}

void StoreMetaGroupLength(TFileMeta& meta) {
  for (TDcmElem& elem : meta.ElemList) {
    if (elem.Tag == kMetaGroupLengthTag) {
      size_t pos = 0;
      elem.VF.clear();
      // VF is already cleared here, but the group length element is excluded from the sum, so
      // clearing it first does not change the result.
      WriteUInt32LE(elem.VF, pos, static_cast<uint32_t>(MetaGroupLength(meta)));
      elem.VL = 4;
      return;
    }
  }
}

bool SetMetaValue(TFileMeta& meta, uint32_t tag, ByteVector value) {
  for (TDcmElem& elem : meta.ElemList) {
    if (elem.Tag == tag) {
      // VL is read from `value` before the move, because the moved-from vector may be left empty.
      elem.VL = static_cast<int32_t>(value.size());
      elem.VF = std::move(value);
      StoreMetaGroupLength(meta);
      return true;
    }
  }
  return false;
}

ByteVector PaddedUIDValue(std::string_view uid) {
  ByteVector value(uid.begin(), uid.end());
  // For example, "1.2.3" (5 bytes) becomes "1.2.3 " (6 bytes).
  if (value.size() % 2 != 0) value.push_back(' ');
  return value;
}

ByteVector WrittenUIDValue(std::string_view uid) {
  ByteVector value(uid.begin(), uid.end());
  if (value.size() % 2 != 0) value.push_back(0);
  return value;
}

void UseWrittenUIDPadding(ByteVector& value) {
  if (value.size() % 2 != 0) value.push_back(0);
  // An even value ending in a blank, such as "1.2 ", becomes "1.2" followed by a NUL; an odd value
  // gets a NUL, so its last byte is never a blank.
  if (!value.empty() && value.back() == ' ') value.back() = 0;
}

}  // namespace velmora::dicom
