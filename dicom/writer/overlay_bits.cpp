/*
 * Adjusts the overlay groups (the even groups kFirstGroup through kLastGroup) of an element list
 * to fit the frames being saved. KeepOverlayFramesOfFrame cuts a multi-frame plane down to one
 * frame's bits, or drops the group when the plane does not cover that frame. sampleOverlays finds
 * planes kept in sample bits outside the stored value. FitSampleOverlaysToFrames only resizes
 * those planes, while WriteSampleOverlaysAsData copies their bits into a one-bit Overlay Data
 * element. Values are read and written in the source byte order given by bigEndian, matching the
 * rest of the copy.
 */
#include "dicom/writer/overlay_bits.h"

#include <charconv>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dicom/core/byte_order.h"
#include "dicom/core/dcm_tags.h"
#include "dicom/core/dcmelemfun.h"
#include "dicom/core/element_lookup.h"
#include "dicom/core/overlay_elements.h"

namespace velmora::dicom {

namespace {

using namespace overlay;

TDcmElem* topLevel(std::vector<TDcmElem>& list, uint32_t tag) {
  const std::optional<std::size_t> at = FirstTopLevelIndex(list, tag);
  return at ? &list[*at] : nullptr;
}

// Reads the first 16-bit value in the source byte order; an element with fewer than two bytes
// counts as missing.
std::optional<uint16_t> word(std::vector<TDcmElem>& list, uint32_t tag, bool bigEndian) {
  const TDcmElem* e = topLevel(list, tag);
  if (!e || e->VL < 2 || e->VF.size() < 2) return std::nullopt;
  return LoadUInt16(e->VF.data(), bigEndian);
}

// The element `tag` at the top level, appended when missing, given `vr` and `value`.
void put(std::vector<TDcmElem>& list, uint32_t tag, const char* vr, ByteVector value) {
  TDcmElem* e = topLevel(list, tag);
  if (!e) {
    list.push_back(TDcmElem{tag, vr, 0, {}, 0, 0});
    e = &list.back();
  }
  e->VR = vr;
  e->VL = static_cast<int32_t>(value.size());
  e->VF = std::move(value);
}

ByteVector words(std::initializer_list<uint16_t> values, bool bigEndian) {
  ByteVector out(2 * values.size());
  size_t at = 0;
  for (uint16_t v : values) {
    StoreUInt16(out.data() + at, v, bigEndian);
    at += 2;
  }
  return out;
}

// The decimal text gets a blank for even length, so 1 gives "1 ".
ByteVector integerText(size_t value) {
  std::string text = std::to_string(value);
  if (text.size() % 2 != 0) text += ' ';
  return ByteVector(text.begin(), text.end());
}

// Bit `position` of every sample of the frames, one bit a pixel, frame after frame, the first
// pixel in bit 0 of the first byte; padded to whole 16-bit words.
ByteVector packBits(std::span<const std::span<const uint8_t>> frames, int bytesPerSample,
                    int position, size_t pixels) {
  // Bits run on from one frame to the next with no padding between frames; 2 frames of 10 pixels
  // need 20 bits, rounded up to 2 words or 4 bytes.
  ByteVector out((frames.size() * pixels + 15) / 16 * 2, 0);
  size_t bit = 0;
  for (std::span<const uint8_t> frame : frames) {
    for (size_t i = 0; i < pixels; ++i, ++bit) {
      // 16-bit samples are read as little endian, whatever bigEndian says.
      const uint32_t sample =
          bytesPerSample == 1 ? frame[i] : LoadUInt16(frame.data() + 2 * i, false);
      if ((sample >> position) & 1u) out[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
  }
  return out;
}

// The groups of `list` whose plane lies in a bit of the samples outside the stored value and
// covers the image (in either orientation: a turned image keeps the plane's size turned), each
// with its bit.
std::vector<std::pair<uint16_t, int>> sampleOverlays(std::vector<TDcmElem>& list,
                                                     const SaveSource& s, bool bigEndian) {
  std::vector<std::pair<uint16_t, int>> out;
  // Only single-sample images with 8 or 16 bits allocated are examined.
  if (s.SamplesPerPixel != 1 || (s.BitsAllocated != 8 && s.BitsAllocated != 16)) return out;
  const int low = StoredLowBit(s);
  const int high = low + s.BitsStored - 1;
  for (uint16_t g = kFirstGroup; g <= kLastGroup; g += 2) {
    auto tag = [g](uint16_t element) { return PackTag(g, element); };
    // A group that already has Overlay Data keeps its plane there, which also keeps a group from
    // being converted twice.
    if (topLevel(list, tag(kData))) continue;
    const auto rows = word(list, tag(kRows), bigEndian);
    const auto columns = word(list, tag(kColumns), bigEndian);
    const auto allocated = word(list, tag(kBitsAllocated), bigEndian);
    const auto position = word(list, tag(kBitPosition), bigEndian);
    if (!rows || !columns || !allocated || !position) continue;
    if (*allocated != s.BitsAllocated || *position >= s.BitsAllocated) continue;
    // With 16 bits allocated, 12 stored and low bit 0, bits 0-11 hold the value, so a plane at bit
    // 12 is kept and one at bit 5 is skipped.
    if (*position >= low && *position <= high) continue;  // a bit of the stored value
    if ((*rows == s.Rows && *columns == s.Columns) || (*rows == s.Columns && *columns == s.Rows))
      out.emplace_back(g, *position);
  }
  return out;
}

void putSize(std::vector<TDcmElem>& list, uint16_t group, const SaveSource& s, bool bigEndian) {
  put(list, PackTag(group, kRows), "US", words({s.Rows}, bigEndian));
  put(list, PackTag(group, kColumns), "US", words({s.Columns}, bigEndian));
}

std::optional<int> integerValue(const TDcmElem& e) {
  size_t from = 0;
  size_t to = e.VF.size();
  while (from < to && e.VF[from] == ' ') ++from;
  while (to > from && (e.VF[to - 1] == ' ' || e.VF[to - 1] == 0)) --to;
  int value = 0;
  const char* first = reinterpret_cast<const char*>(e.VF.data()) + from;
  const char* last = reinterpret_cast<const char*>(e.VF.data()) + to;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc{} || end != last) return std::nullopt;
  return value;
}

// The top-level records of `group` (and anything nested in them) left out of `list`.
void dropGroup(std::vector<TDcmElem>& list, uint16_t group) {
  std::vector<TDcmElem> kept;
  kept.reserve(list.size());
  bool dropping = false;
  for (TDcmElem& e : list) {
    // Nested records follow their top-level parent, so the drop state changes only at level 0 and
    // carries through them.
    if (e.ElemLevel == 0) dropping = GroupOfTag(e.Tag) == group;
    if (!dropping) kept.push_back(std::move(e));
  }
  list = std::move(kept);
}

}  // namespace

// A plane is cut only when it has data, Number of Frames, rows, columns and one bit allocated,
// where a missing Bits Allocated counts as 1. The result counts the groups cut or dropped.
int KeepOverlayFramesOfFrame(std::vector<TDcmElem>& list, int32_t frame, bool bigEndian) {
  int changed = 0;
  for (uint16_t g = kFirstGroup; g <= kLastGroup; g += 2) {
    auto tag = [g](uint16_t element) { return PackTag(g, element); };
    TDcmElem* data = topLevel(list, tag(kData));
    const TDcmElem* count = topLevel(list, tag(kFrames));
    if (!data || !count) continue;  // no plane, or one plane for every frame
    const auto rows = word(list, tag(kRows), bigEndian);
    const auto columns = word(list, tag(kColumns), bigEndian);
    const auto allocated = word(list, tag(kBitsAllocated), bigEndian);
    const std::optional<int> frames = integerValue(*count);
    if (!rows || !columns || !frames || allocated.value_or(1) != 1) continue;
    // `frame` is counted the way Image Frame Origin counts, with a missing origin taken as 1;
    // origin 3 with 4 frames keeps frame 5 as index 2, while frame 2 gives -1 and drops the group.
    const int index = frame - word(list, tag(kFrameOrigin), bigEndian).value_or(1);
    ++changed;
    if (index < 0 || index >= *frames) {  // the plane does not cover that frame
      dropGroup(list, g);
      continue;
    }
    // OW data in a big-endian source holds swapped words, so it is put into little-endian order to
    // address bit i as byte i/8, bit i%8, then swapped back.
    const bool words16 = bigEndian && data->VR == "OW";
    ByteVector from = data->VF;
    if (words16) SwapUnits(std::span<uint8_t>(from), 2);
    const size_t pixels = size_t{*rows} * *columns;
    ByteVector bits((pixels + 15) / 16 * 2, 0);
    // A plane's frames are read as consecutive runs of rows*columns bits, and bits past the end of
    // the data read as 0.
    for (size_t i = 0, at = static_cast<size_t>(index) * pixels; i < pixels; ++i, ++at)
      if (at / 8 < from.size() && ((from[at / 8] >> (at % 8)) & 1u))
        bits[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    if (words16) SwapUnits(std::span<uint8_t>(bits), 2);
    data->VL = static_cast<int32_t>(bits.size());
    data->VF = std::move(bits);
    put(list, tag(kFrames), "IS", integerText(1));
    put(list, tag(kFrameOrigin), "US", words({1}, bigEndian));
  }
  return changed;
}

int FitSampleOverlaysToFrames(std::vector<TDcmElem>& list, const SaveSource& source,
                              bool bigEndian) {
  // Only Rows and Columns change, so a plane whose size was exchanged by a turn matches the saved
  // frames again, while its bits stay in the samples.
  const auto planes = sampleOverlays(list, source, bigEndian);
  for (const auto& [group, position] : planes) putSize(list, group, source, bigEndian);
  return static_cast<int>(planes.size());
}

int WriteSampleOverlaysAsData(std::vector<TDcmElem>& list, const SaveSource& s,
                              std::span<const std::span<const uint8_t>> frames, bool bigEndian) {
  const int bytesPerSample = s.BitsAllocated / 8;
  const size_t pixels = size_t{s.Rows} * s.Columns;
  // A frame shorter than its samples stops the copy before anything changes.
  for (std::span<const uint8_t> frame : frames)
    if (frame.size() < pixels * static_cast<size_t>(bytesPerSample)) return 0;
  const auto planes = sampleOverlays(list, s, bigEndian);
  for (const auto& [group, position] : planes) {
    auto tag = [g = group](uint16_t element) { return PackTag(g, element); };
    ByteVector bits = packBits(frames, bytesPerSample, position, pixels);
    // OW values are held in the source's byte order, as every other value of the copy.
    if (bigEndian) SwapUnits(std::span<uint8_t>(bits), 2);
    putSize(list, group, s, bigEndian);
    put(list, tag(kOrigin), "SS", words({1, 1}, bigEndian));
    put(list, tag(kBitsAllocated), "US", words({1}, bigEndian));
    put(list, tag(kBitPosition), "US", words({0}, bigEndian));
    // Frame elements are written for more than one frame, or when the group already had them.
    if (frames.size() > 1 || topLevel(list, tag(kFrames))) {
      put(list, tag(kFrames), "IS", integerText(frames.size()));
      put(list, tag(kFrameOrigin), "US", words({1}, bigEndian));
    }
    put(list, tag(kData), "OW", std::move(bits));
  }
  return static_cast<int>(planes.size());
}

}  // namespace velmora::dicom
