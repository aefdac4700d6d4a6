#pragma once
// Overlay planes of groups 6000-601E: bitmaps of their own (60xx,3000) or bits of the pixel
// samples (60xx,0102), drawn over the picture. Each frame gets one mask of the image's size that
// joins every plane shown on it; the masks turn and flip with the frames.

#include <cstdint>
#include <span>
#include <vector>

#include "dicom/core/dcm_core_state.h"
#include "dicom/core/dcm_elem.h"
#include "viewer/core/dib.h"
#include "viewer/core/frame_pixels.h"

namespace velmora::viewer {

struct OverlayPlane {
  std::uint16_t group = 0x6000;
  int rows = 0;
  int columns = 0;
  int originRow = 1;  // image row and column of the overlay's first pixel, from 1
  int originColumn = 1;
  int frames = 1;      // overlay frames (60xx,0015)
  int firstFrame = 1;  // image frame of overlay frame 1 (60xx,0051)
  // Without (60xx,0015) the one overlay frame shows on every image frame.
  bool everyFrame = true;
  // Overlay Data: one bit a pixel, frame after frame, bit 0 of each byte (little-endian word)
  // first. Empty for a plane in the pixel samples.
  std::vector<std::uint8_t> bits;
  int bitPosition = -1;  // bit of the pixel samples holding the plane; -1 for Overlay Data
};

// The planes of a data set whose attributes are whole and fit the image; a plane in the pixel
// samples only for gray samples of `bitsAllocated` bits with the bit outside the stored value.
std::vector<OverlayPlane> ReadOverlayPlanes(const dicom::TDcmDataSet& dataSet, bool bigEndian,
                                            const FrameView& layout);

// One mask per frame list entry (columns x rows bytes, 1 where a plane shows; empty for a frame
// no plane covers), or an empty list when no plane shows anywhere.
dicom::FrameBuffers OverlayMasks(const std::vector<OverlayPlane>& planes,
                                 const dicom::FrameBuffers& frames, const FrameView& layout);

// Sets the region of the picture white where the mask (maskColumns wide) is set, from mask
// point (maskLeft, maskTop) to picture point (left, top).
void PaintOverlayMask(std::span<const std::uint8_t> mask, int maskColumns, int maskLeft,
                      int maskTop, int columns, int rows, const PixelPlane& picture, int left,
                      int top);

}  // namespace velmora::viewer
