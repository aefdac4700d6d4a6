#pragma once
// The few list operations the access members need, in one place, so the members never touch
// the data model's containers directly. Every index is checked by the callers.

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "provisional_model.h"

namespace velmora::dicom::detail {

inline int32_t elemCount(const TDcmDataSet& ds) { return static_cast<int32_t>(ds.ElemList.size()); }
inline TDcmElem& elemAt(TDcmDataSet& ds, int32_t i) { return *ds.ElemList[static_cast<size_t>(i)]; }
inline const TDcmElem& elemAt(const TDcmDataSet& ds, int32_t i) {
  return *ds.ElemList[static_cast<size_t>(i)];
}

// Cursor := element `i` (both parts); -1 clears it.
inline void setCursor(TDcmDataSet& ds, int32_t i) {
  ds.CurIndex = i;
  ds.CurElem = i >= 0 && i < elemCount(ds) ? ds.ElemList[static_cast<size_t>(i)].get() : nullptr;
}

inline void insertElemAt(TDcmDataSet& ds, int32_t i, TDcmElem elem) {
  ds.ElemList.insert(ds.ElemList.begin() + i, std::make_unique<TDcmElem>(std::move(elem)));
}

inline void eraseElemAt(TDcmDataSet& ds, int32_t i) { ds.ElemList.erase(ds.ElemList.begin() + i); }

inline std::unique_ptr<TDcmDataSet> newDataSet() { return std::make_unique<TDcmDataSet>(); }

inline int32_t metaCount(const TFileMeta& m) { return static_cast<int32_t>(m.ElemList.size()); }
inline TDcmElem& metaAt(TFileMeta& m, int32_t i) { return *m.ElemList[static_cast<size_t>(i)]; }
inline void setMetaCursor(TFileMeta& m, int32_t i) {
  m.CurIndex = i;
  m.CurElem = i >= 0 && i < metaCount(m) ? m.ElemList[static_cast<size_t>(i)].get() : nullptr;
}

inline std::span<const uint8_t> preambleBytes(const TFileMeta& m) { return m.Preamble; }
// Always exactly 128 bytes: a shorter value is zero-filled, a longer one cut.
inline void storePreamble(TFileMeta& m, std::span<const uint8_t> bytes) {
  uint8_t buf[128] = {};
  std::memcpy(buf, bytes.data(), std::min<size_t>(bytes.size(), sizeof buf));
  m.Preamble.assign(buf, buf + sizeof buf);
}

inline std::unique_ptr<TFileMeta> defaultFileMeta() { return makeDefaultFileMeta(); }

}  // namespace velmora::dicom::detail
