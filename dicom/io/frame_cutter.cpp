// Native pixel data cut into the frame list. A frame holds Rows x Columns x SamplesPerPixel x
// BitsAllocated bits, so any layout is cut (frames of 1-bit data need not start on a byte);
// whether the viewer can show the layout is the viewer's question. Three samples whose chroma two
// pixels share are stored in two thirds of that and given to every pixel as they are cut.

#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "dicom/core/byte_order.h"
#include "dicom/core/dcm_tags.h"
#include "dicom/core/image_attribute_values.h"
#include "dicom/core/transfer_syntax.h"
#include "dicom/io/reader_parts.h"

namespace velmora::dicom::reader {

namespace {

// Gives the pages of a large frame's storage at once, rather than a fault at a time as they
// are first written; a kernel without MADV_POPULATE_WRITE leaves them to the faults.
void populate(FrameBytes& frame) {
  constexpr uintptr_t kPage = 4096;
  if (frame.capacity() < 16 * kPage) return;
  const auto begin = (reinterpret_cast<uintptr_t>(frame.data()) + kPage - 1) & ~(kPage - 1);
  const auto end = (reinterpret_cast<uintptr_t>(frame.data()) + frame.capacity()) & ~(kPage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

// Appends file bytes [offset, offset + n) to `frame`: from the parsed part, and beyond it
// through the loader, read straight into the frame.
void appendFileBytes(const ParseInput& input, FrameBytes& frame, size_t offset, size_t n) {
  const size_t inBuffer =
      offset < input.bytes.size() ? std::min(n, input.bytes.size() - offset) : 0;
  if (inBuffer > 0) {
    const uint8_t* from = input.bytes.data() + offset;
    frame.insert(frame.end(), from, from + inBuffer);
  }
  if (inBuffer == n) return;
  if (!input.readBeyond) fail(DcmErrorCode::Truncated, "Exception: read past the end of the data.");
  const size_t start = frame.size();
  frame.resize(start + (n - inBuffer));
  input.readBeyond(frame.data() + start, offset + inBuffer, n - inBuffer);
}

// Moves the frame's bits down by `shift` (1-7) bits: bit 0 of the frame was bit `shift` of its
// first byte (pixels fill each byte from its lowest bit).
void shiftDown(FrameBytes& bytes, unsigned shift, size_t keep) {
  for (size_t i = 0; i < keep; ++i) {
    const unsigned next = i + 1 < bytes.size() ? bytes[i + 1] : 0u;
    bytes[i] = static_cast<uint8_t>((bytes[i] >> shift) | (next << (8 - shift)));
  }
  bytes.resize(keep);
}

// Y1 Y2 Cb Cr of each pixel pair (samples of `unit` bytes) becomes Y1 Cb Cr Y2 Cb Cr, in place:
// from the last pair backwards, so no pair is overwritten before it is read.
void expandChromaPairs(FrameBytes& frame, size_t unit) {
  const size_t pairs = frame.size() / (4 * unit);
  frame.resize(pairs * 6 * unit);
  static constexpr size_t kOrder[] = {0, 2, 3, 1, 2, 3};
  uint8_t pair[4 * 8];
  for (size_t p = pairs; p-- > 0;) {
    std::memcpy(pair, frame.data() + 4 * unit * p, 4 * unit);
    uint8_t* to = frame.data() + 6 * unit * p;
    for (const size_t sample : kOrder) {
      std::memcpy(to, pair + sample * unit, unit);
      to += unit;
    }
  }
}

}  // namespace

void cutNativeFrames(const ParseInput& input, size_t pixelOffset, DcmCoreState& state,
                     const DcmParseOptions& options) {
  state.FrameList.clear();
  const auto& list = state.DataSet->ElemList;
  const auto pixel = std::find_if(list.rbegin(), list.rend(), [](const TDcmElem& e) {
    return e.Tag == kPixelDataTag && e.ElemLevel == 0;
  });
  if (pixel == list.rend()) return;  // nothing to cut

  // Pairs of pixels sharing their chroma store two samples a pixel.
  const bool chromaPairs = state.SharedChroma && state.SamplesPerPixel == 3;
  const uint64_t frameBits =
      uint64_t{state.Rows} * state.Columns *
      static_cast<uint64_t>(chromaPairs ? 2 : std::max(state.SamplesPerPixel, 0)) *
      static_cast<uint64_t>(std::clamp(state.BitsAllocated, 0, 64));
  if (frameBits == 0) {
    state.NumberOfFrames = 0;  // pixel data without a geometry: the data set alone is read
    return;
  }
  if (chromaPairs &&
      (state.Columns % 2 != 0 || state.BitsAllocated % 8 != 0 || state.BitsAllocated > 64)) {
    fail(DcmErrorCode::UnsupportedPixelLayout,
         "Exception: chroma shared by two pixels needs an even number of columns and samples of "
         "one to eight whole bytes.");
  }
  const uint64_t frameSize = (frameBits + 7) / 8;  // as stored
  const uint64_t heldSize = chromaPairs ? frameSize / 2 * 3 : frameSize;
  if (heldSize > options.maxFrameBytes) {
    fail(DcmErrorCode::UnsupportedPixelLayout, "Exception: frame too large.");
  }

  const uint64_t present = std::min<uint64_t>(
      static_cast<uint32_t>(pixel->VL), input.fileSize - std::min(pixelOffset, input.fileSize));
  // Every whole frame the value holds, whatever Number of Frames says. Bytes after them are a last
  // frame the file cut short when Number of Frames claims more frames: its missing tail reads as
  // zeros when at least half of it is there, and less is refused as truncated rather than made
  // up. Otherwise (or a single pad byte) they are padding.
  const uint64_t full = present * 8 / frameBits;
  const uint64_t afterFull = present - (full * frameBits + 7) / 8;
  const uint64_t restBits = present * 8 - full * frameBits;
  const uint64_t declared =
      state.NumberOfFrames >= 1 ? static_cast<uint64_t>(state.NumberOfFrames) : 1;
  const bool partial = afterFull > 1 && full < declared;
  if (partial && restBits * 2 < frameBits) {
    fail(DcmErrorCode::PixelDataTruncated, "Exception: the pixel data holds only part of a frame.");
  }
  const uint64_t count = full + (partial ? 1 : 0);
  if ((partial || count < declared) && options.pixelDataShort) options.pixelDataShort();
  state.FrameList.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t startBit = i * frameBits;
    const uint64_t start = startBit / 8;
    const unsigned shift = static_cast<unsigned>(startBit % 8);
    // A frame that starts inside a byte takes one byte more, then moves its bits down.
    const uint64_t want = frameSize + (shift ? 1 : 0);
    const size_t take = static_cast<size_t>(std::min(want, present - start));
    auto& frame = state.FrameList.emplace_back();
    frame.reserve(static_cast<size_t>(std::max(want, heldSize)));
    populate(frame);
    appendFileBytes(input, frame, pixelOffset + static_cast<size_t>(start), take);
    if (shift) shiftDown(frame, shift, std::min(take, static_cast<size_t>(frameSize)));
    frame.resize(static_cast<size_t>(frameSize), 0);  // zeros only where the file ended
    if (frameBits % 8 != 0)
      frame.back() &= static_cast<uint8_t>((1u << (frameBits % 8)) - 1);  // the next frame's bits
    if (chromaPairs) expandChromaPairs(frame, static_cast<size_t>(state.BitsAllocated / 8));
    if (options.inputConsumed)
      options.inputConsumed(pixelOffset + static_cast<size_t>(start) + take);
  }
  state.NumberOfFrames = static_cast<int32_t>(count);
}

}  // namespace velmora::dicom::reader

namespace velmora::dicom {

void ReadFrameGeometry(DcmCoreState& state) {
  if (!state.DataSet) return;
  ImageAttributeValues v;
  v.Rows = state.Rows;
  v.Columns = state.Columns;
  v.SamplesPerPixel = state.SamplesPerPixel;
  v.BitsAllocated = state.BitsAllocated;
  v.NumberOfFrames = state.NumberOfFrames;
  ReadImageAttributeValues(*state.DataSet, state.TransferSyntax == kExplicitVRBigEndian, v);
  state.Rows = v.Rows;
  state.Columns = v.Columns;
  state.SamplesPerPixel = v.SamplesPerPixel;
  state.BitsAllocated = v.BitsAllocated;
  state.NumberOfFrames = v.NumberOfFrames;
  state.SharedChroma = v.Photometric && SharesChromaByPairs(*v.Photometric);
}

void FramesToLittleEndian(DcmCoreState& state) {
  if (state.TransferSyntax != kExplicitVRBigEndian || state.BitsAllocated < 16 ||
      state.BitsAllocated % 8 != 0)
    return;
  for (auto& frame : state.FrameList)
    SwapUnits(frame, static_cast<size_t>(state.BitsAllocated / 8));
}

}  // namespace velmora::dicom
