#pragma once
// LoadFromFile's image part and the frame list's other jobs: the file kind dispatch, frame
// switching, the pixel range scan and the window part of the display set-up. Qt-free: the
// controller (sorvane_controller.h) adds the view on top.
//
// The pieces: image_state.h (the image, its reset, the frame list), file_kind.h,
// image_loaders.h (the DICOM, BMP and JPEG paths), encapsulated_frames.h (decoding compressed
// frames), raw_frames.h (headerless pixels).

#include <cstdint>
#include <span>
#include <string>

#include "viewer/core/encapsulated_frames.h"
#include "viewer/core/file_kind.h"
#include "viewer/core/image_loaders.h"
#include "viewer/core/image_state.h"

namespace velmora::viewer {

// LoadFromFile up to the display set-up: resets the image, detects the kind and loads the file.
LoadOutcome LoadImageFile(ImageState& image, const std::string& path,
                          DecodeProgress* progress = nullptr);

// SelectFrame without the render: makes frame n current, decoding missing encapsulated frames
// up to n first. -1, changing nothing, for a single-frame image, n outside 1..NumberOfFrames,
// or a frame that is not there and cannot be decoded (frames decoded before it stay). The window
// and the pixel range stay those of the first frame.
int SelectFrame(ImageState& image, int n, DecodeProgress* progress = nullptr);

// Smallest and largest pixel value of the current frame into the fields (nothing while there is
// no image).
void ComputePixelMinMax(ImageState& image);

// GetMinMax: recomputes, then answers the range and whether the pixels are signed.
void GetMinMax(ImageState& image, std::int32_t& Min, std::int32_t& Max, bool& IsSigned);

// The window part of SetupDisplay: -1 when Rows x Columns is 0 (nothing changed). 1 sample: the
// default window (8-bit 256 / 127; 16-bit the file's window in stored units, or the pixel range),
// result 1. 3 samples: 256 / 127, result 2. Other sample counts: -1. The window is stored as
// computed; only building the table limits it.
int SetupImageWindow(ImageState& image);

// RGB between planar (an R, a G and a B plane of columns x rows bytes) and interleaved order.
// toInterleaved with !toPlanar: planar src to interleaved dst; the reverse with toPlanar and
// !toInterleaved; any other combination does nothing. Interleaved rows are padded to 4 bytes
// where padSrc / padDst says so. False (nothing written) when a buffer is too small.
bool PlanarToInterleaved(bool toInterleaved, bool toPlanar, int columns, int rows,
                         std::span<const std::uint8_t> src, std::span<std::uint8_t> dst,
                         bool padSrc, bool padDst);

}  // namespace velmora::viewer
