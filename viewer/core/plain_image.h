#pragma once
// Shared steps of the loaders of images without a data set (BMP, JPEG, raw pixels).

#include <cstdint>
#include <vector>

#include "viewer/core/image_state.h"

namespace velmora::viewer {

// Fields every non-DICOM path sets: one frame, no rescale, unsigned pixels.
void setPlainImage(ImageFields& f);

// `frame` becomes the only frame and is current; the transfer syntax is implicit VR little
// endian.
void appendOnlyFrame(ImageState& image, std::vector<std::uint8_t> frame);

}  // namespace velmora::viewer
