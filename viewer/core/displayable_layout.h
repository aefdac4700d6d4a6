#pragma once
// Which pixel layouts the viewer can show. The DICOM reader cuts frames of any layout (a 32-bit
// dose grid, a 1-bit image); the viewer's loader refuses the ones it cannot show.

#include <optional>
#include <string>

#include "dicom/core/dcm_core_state.h"

namespace velmora::viewer {

inline constexpr const char* kUnsupportedLayoutMessage = "Exception: unsupported pixel layout.";

// 8-bit grey, 16-bit grey and 8-bit RGB.
bool IsDisplayableLayout(int samplesPerPixel, int bitsAllocated);

// After a DICOM parse: the message when the reader cut native frames of a layout the viewer
// cannot show; nullopt otherwise (no frames, or encapsulated ones still to be decoded).
std::optional<std::string> CheckDisplayableImage(const dicom::DcmCoreState& core,
                                                 int samplesPerPixel, int bitsAllocated);

}  // namespace velmora::viewer
