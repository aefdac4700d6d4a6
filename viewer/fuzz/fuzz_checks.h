#pragma once
// What the viewer's fuzz target checks beyond "no crash"; the libFuzzer main and the replay of
// saved inputs (a test in every build) call the same function. A failed check aborts.
//  - checkPixelPresentation: any bytes load as a DICOM file or fail cleanly; a loaded image's
//    palette has a colour for every sample its frames can hold, its VOI LUT has entries, its
//    overlay masks are one per frame and the image's size, and the first frame renders through
//    the look the control shows it with (palette colours, VOI LUT, overlays) to a picture of the
//    image's size.

#include <cstddef>
#include <cstdint>

namespace velmora::viewer::fuzz {

void checkPixelPresentation(const uint8_t* data, size_t size);

}  // namespace velmora::viewer::fuzz
