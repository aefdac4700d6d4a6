#pragma once
// The DICOM data model: one data element, the flat element list with its cursor, the data set
// and the file meta information. Sequences are kept inline in the flat list, bracketed by their
// items and delimiters; values stay in the byte order of the data they were read from.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::dicom {

struct TDcmElem {
  uint32_t Tag = 0;
  std::string VR;           // two letters; empty for items and delimiters
  int32_t VL = 0;           // value length; kUndefinedLength for sequences and items
  std::vector<uint8_t> VF;  // exactly VL bytes, or empty where there is no value
  int32_t ElemLevel = 0;    // nesting level, 0 at the top
  uint8_t GroupMark = 0;    // scratch flag of the group-length pass

  bool operator==(const TDcmElem&) const = default;
};

// An ordered element list with a current-element cursor; owns its elements.
class TDcmElemList {
 public:
  std::vector<TDcmElem> ElemList;
  int32_t CurIndex = -1;  // list index of the current element; -1 when there is none

  // The current element, or nullptr when the cursor is off the list.
  TDcmElem* CurElem();
  const TDcmElem* CurElem() const;
  // Moves the cursor; an index outside the list leaves no current element.
  void SetCurIndex(int32_t index);
  int32_t Count() const { return static_cast<int32_t>(ElemList.size()); }
};

class TDcmDataSet : public TDcmElemList {};

class TFileMeta : public TDcmElemList {
 public:
  static constexpr size_t kPreambleSize = 128;

  std::array<uint8_t, kPreambleSize> Preamble{};
  std::array<uint8_t, 4> Prefix{'D', 'I', 'C', 'M'};

  // 132 (preamble and prefix) plus the encoded size of every meta element.
  int32_t MetaInfoSize() const;
};

}  // namespace velmora::dicom
