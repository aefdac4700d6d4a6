#include "viewer/core/displayable_layout.h"

namespace velmora::viewer {

bool IsDisplayableLayout(int samplesPerPixel, int bitsAllocated) {
  return (bitsAllocated == 8 && (samplesPerPixel == 1 || samplesPerPixel == 3)) ||
         (bitsAllocated == 16 && samplesPerPixel == 1);
}

std::optional<std::string> CheckDisplayableImage(const dicom::DcmCoreState& core,
                                                 int samplesPerPixel, int bitsAllocated) {
  // Encapsulated frames are not decoded yet: their decoder refuses such layouts frame by frame.
  if (core.FrameList.empty() || IsDisplayableLayout(samplesPerPixel, bitsAllocated))
    return std::nullopt;
  return std::string(kUnsupportedLayoutMessage);
}

}  // namespace velmora::viewer
