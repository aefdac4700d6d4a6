#pragma once
// The compressed bytes of each frame of encapsulated pixel data. A frame is one fragment, or
// several: then the basic offset table says where each frame begins, and without one a JPEG
// frame ends with the fragment that ends with its end-of-image marker.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dicom/core/dcm_elem.h"

namespace velmora::dicom {

struct EncapsulatedFrame {
  std::span<const uint8_t> bytes;  // the frame's bytes: one fragment's value, or `joined`
  std::vector<uint8_t> joined;     // the fragments of a frame that spans several, end to end
};

// The fragment items after the top-level pixel data: the basic offset table first, then the
// data fragments. Empty when there is no encapsulated pixel data.
std::vector<const TDcmElem*> PixelFragments(const TDcmDataSet& dataSet);

// For each of `frames` frames, the indices (into PixelFragments) of its fragments, in order.
// A frame the fragments cannot be shared out to gets no fragments.
std::vector<std::vector<size_t>> FrameFragmentIndices(std::span<const TDcmElem* const> fragments,
                                                      int frames, bool jpeg);

// Frame n (from 1) of `frames`; nullopt when the pixel data holds no fragments for it.
std::optional<EncapsulatedFrame> EncapsulatedFrameBytes(const TDcmDataSet& dataSet, int frames,
                                                        int n, bool jpeg);

}  // namespace velmora::dicom
