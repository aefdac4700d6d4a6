/*
 * Defines the element, data set and file meta types that the access members work on, plus three
 * helpers: a check for whether a VR holds text, a byte swap of a value's numeric units, and a
 * builder for the default file meta. Each list owns its elements through unique_ptr. Each cursor
 * is an index plus a pointer into that same list, and element_list.h's setCursor and setMetaCursor
 * set the two together.
 */
#pragma once
// Stand-in for the data model until it lands; replaced by the real headers.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora::dicom {

struct TDcmElem {
  uint32_t Tag = 0;
  std::string VR;
  // VL -1 marks an undefined length, as the sequences and items in the test lists use, so VL can
  // differ from VF's size.
  int32_t VL = 0;
  std::vector<uint8_t> VF;
  // Nesting depth: 0 at top level, and one more for each sequence or item the element sits inside.
  int32_t ElemLevel = 0;
  uint8_t GroupMark = 0;
};

class TDcmDataSet {
 public:
  TDcmElem* CurElem = nullptr;
  // -1 together with a null CurElem means there is no cursor.
  int32_t CurIndex = -1;
  std::vector<std::unique_ptr<TDcmElem>> ElemList;
};

class TFileMeta {
 public:
  std::vector<uint8_t> Preamble = std::vector<uint8_t>(128, 0);
  std::array<uint8_t, 4> Prefix{'D', 'I', 'C', 'M'};
  std::vector<std::unique_ptr<TDcmElem>> ElemList;
  TDcmElem* CurElem = nullptr;
  int32_t CurIndex = -1;
};

// Only an exact match against these fifteen codes counts, so lowercase or empty VRs give false.
inline bool IsTextVR(const std::string& vr) {
  static const char* const kText[] = {"AE", "AS", "CS", "DA", "DS", "DT", "IS", "LO",
                                      "LT", "PN", "SH", "ST", "TM", "UI", "UT"};
  for (const char* t : kText)
    if (vr == t) return true;
  return false;
}

inline std::vector<uint8_t> SwapValueBytes(const std::string& vr, int32_t vl,
                                           const std::vector<uint8_t>& vf) {
  std::vector<uint8_t> out = vf;
  size_t unit = 0;
  if (vr == "OW" || vr == "SS" || vr == "US" || vr == "AT") unit = 2;
  else if (vr == "FL" || vr == "SL" || vr == "UL") unit = 4;
  else if (vr == "FD") unit = 8;
  if (unit == 0) return out;
  // A VL of -1 becomes the largest uint32_t, so the whole VF is swapped. Bytes past the last full
  // unit stay as they are. Example: US with VL 4 and bytes 1 2 3 4 gives 2 1 4 3.
  size_t n = std::min<size_t>(static_cast<uint32_t>(vl), out.size());
  for (size_t i = 0; i + unit <= n; i += unit)
    for (size_t a = i, b = i + unit - 1; a < b; ++a, --b) std::swap(out[a], out[b]);
  return out;
}

inline std::unique_ptr<TFileMeta> makeDefaultFileMeta() {
  auto meta = std::make_unique<TFileMeta>();
  auto add = [&](uint32_t tag, const char* vr, std::vector<uint8_t> value) {
    auto e = std::make_unique<TDcmElem>();
    e->Tag = tag;
    e->VR = vr;
    // VL always equals the value's size, so the empty values below get VL 0.
    e->VL = static_cast<int32_t>(value.size());
    e->VF = std::move(value);
    meta->ElemList.push_back(std::move(e));
  };
  add(0x00020000, "UL", {100, 0, 0, 0});
  add(0x00020001, "OB", {0, 1});
  add(0x00020002, "UI", {});
  add(0x00020003, "UI", {});
  // With its trailing space the value is 18 bytes long, so add gives it VL 18.
  std::string ts = "1.2.840.10008.1.2 ";
  add(0x00020010, "UI", std::vector<uint8_t>(ts.begin(), ts.end()));
  add(0x00020012, "UI", {});
  add(0x00020013, "SH", {});
  add(0x00020016, "AE", {});
  add(0x00020100, "UI", {});
  add(0x00020102, "OB", {});
  // The cursor starts on the first of the ten elements, so the meta members can answer before any
  // move.
  meta->CurIndex = 0;
  meta->CurElem = meta->ElemList[0].get();
  return meta;
}

}  // namespace velmora::dicom
