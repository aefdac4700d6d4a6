/*
 * Splits encapsulated pixel data into the compressed bytes of each frame. PixelFragments collects
 * the item elements that follow the top-level pixel data; index 0 is the offset table and is never
 * given to a frame. FrameFragmentIndices tries, in turn, one fragment per frame, every fragment to
 * a single frame, the offset table, JPEG end markers, and finally one fragment per frame as far as
 * they go. EncapsulatedFrameBytes picks frame n from that mapping. The result either borrows one
 * fragment's value in the data set or copies several fragments into a single buffer.
 */
#include "dicom/io/encapsulated_frames.h"

#include <algorithm>

#include "dicom/core/dcm_tags.h"
#include "dicom/core/dcmelemfun.h"

namespace velmora::dicom {

namespace {

// Each fragment is preceded by a 4-byte item tag and a 4-byte length, and the offset table's
// positions count these.
constexpr size_t kItemHeader = 8;

// The basic offset table's entries, or empty when it has none or they do not fit the fragments.
std::vector<uint64_t> offsetTable(std::span<const TDcmElem* const> fragments, int frames) {
  const TDcmElem& table = *fragments[0];
  // The table's length is the smaller of its held bytes and its non-negative VL.
  const size_t length = std::min(table.VF.size(), static_cast<size_t>(std::max(table.VL, 0)));
  // Used only with one 32-bit entry per frame: 3 frames need exactly 12 bytes. The first entry
  // must be 0 and the entries must not decrease.
  if (length / 4 != static_cast<size_t>(frames) || length % 4 != 0) return {};
  std::vector<uint64_t> offsets;
  size_t at = 0;
  for (int i = 0; i < frames; ++i) offsets.push_back(ReadUInt32LE(table.VF, at));
  if (offsets[0] != 0 || !std::is_sorted(offsets.begin(), offsets.end())) return {};
  return offsets;
}

bool endsWithEndOfImage(const TDcmElem& fragment) {
  const auto& v = fragment.VF;
  size_t end = std::min(v.size(), static_cast<size_t>(std::max(fragment.VL, 0)));
  if (end >= 1 && v[end - 1] == 0x00) --end;  // the pad byte of an odd stream
  return end >= 2 && v[end - 2] == 0xFF && v[end - 1] == 0xD9;
}

}  // namespace

std::vector<const TDcmElem*> PixelFragments(const TDcmDataSet& dataSet) {
  std::vector<const TDcmElem*> fragments;
  const auto& list = dataSet.ElemList;
  auto pixel = std::find_if(list.begin(), list.end(), [](const TDcmElem& e) {
    return e.Tag == kPixelDataTag && e.ElemLevel == 0;
  });
  if (pixel == list.end()) return fragments;
  // Collection stops at the first element that is not a level-1 item, such as the sequence
  // delimiter.
  for (auto it = pixel + 1; it != list.end() && it->Tag == kItemTag && it->ElemLevel == 1; ++it) {
    fragments.push_back(&*it);
  }
  return fragments;
}

std::vector<std::vector<size_t>> FrameFragmentIndices(std::span<const TDcmElem* const> fragments,
                                                      int frames, bool jpeg) {
  // A frame count below 1 is treated as one frame.
  frames = std::max(frames, 1);
  std::vector<std::vector<size_t>> out(static_cast<size_t>(frames));
  // With only the offset table, or nothing, every frame stays empty.
  if (fragments.size() < 2) return out;
  const size_t data = fragments.size() - 1;
  if (data == static_cast<size_t>(frames)) {  // one fragment per frame
    for (size_t i = 0; i < data; ++i) out[i].push_back(i + 1);
    return out;
  }
  if (frames == 1) {
    for (size_t i = 1; i < fragments.size(); ++i) out[0].push_back(i);
    return out;
  }
  if (const auto offsets = offsetTable(fragments, frames); !offsets.empty()) {
    // Example: offsets {0, 20} and fragments with VL 10, 4 and 6 sit at positions 0, 18 and 30.
    // The first two go to frame 1, and the third goes to frame 2 because 30 ≥ 20.
    uint64_t position = 0;  // of each fragment item, from the first data fragment's item
    size_t frame = 0;
    for (size_t i = 1; i < fragments.size(); ++i) {
      while (frame + 1 < offsets.size() && position >= offsets[frame + 1]) ++frame;
      out[frame].push_back(i);
      position += kItemHeader + static_cast<uint64_t>(std::max(fragments[i]->VL, 0));
    }
    return out;
  }
  if (jpeg) {
    size_t frame = 0;
    // A frame ends at the fragment that ends with FF D9. Fragments left over after the last frame
    // are dropped.
    for (size_t i = 1; i < fragments.size() && frame < out.size(); ++i) {
      out[frame].push_back(i);
      if (endsWithEndOfImage(*fragments[i])) ++frame;
    }
    return out;
  }
  // One fragment per frame as far as both go; extra frames stay empty and extra fragments go
  // unused.
  for (size_t i = 0; i < std::min(data, out.size()); ++i) out[i].push_back(i + 1);
  return out;
}

std::optional<EncapsulatedFrame> EncapsulatedFrameBytes(const TDcmDataSet& dataSet, int frames,
                                                        int n, bool jpeg) {
  const auto fragments = PixelFragments(dataSet);
  const auto indices = FrameFragmentIndices(fragments, frames, jpeg);
  // `n` counts from 1, so frame 1 is indices[0].
  if (n < 1 || static_cast<size_t>(n) > indices.size() ||
      indices[static_cast<size_t>(n - 1)].empty()) {
    return std::nullopt;
  }
  const auto& mine = indices[static_cast<size_t>(n - 1)];
  EncapsulatedFrame frame;
  auto value = [&](size_t i) {
    const TDcmElem& e = *fragments[i];
    return std::span<const uint8_t>(e.VF.data(),
                                    std::min(e.VF.size(), static_cast<size_t>(std::max(e.VL, 0))));
  };
  if (mine.size() == 1) {
    // No copy is made: the span points into the fragment element held in the data set.
    frame.bytes = value(mine[0]);
    return frame;
  }
  for (size_t i : mine) {
    const auto part = value(i);
    frame.joined.insert(frame.joined.end(), part.begin(), part.end());
  }
  // `bytes` points into `joined`. It stays valid through the return because moving a vector keeps
  // its storage; a copy of the struct would point at the original's buffer.
  frame.bytes = frame.joined;
  return frame;
}

}  // namespace velmora::dicom
