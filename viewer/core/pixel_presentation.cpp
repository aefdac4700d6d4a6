/*
 * Gathers a file's presentation data at load: palette colours, the VOI table and function for
 * single-sample images without a palette, and the overlay planes with their per-frame masks.
 */
#include "viewer/core/pixel_presentation.h"

namespace velmora::viewer {

PixelPresentation ReadPixelPresentation(const dicom::TDcmDataSet& dataSet, bool bigEndian,
                                        std::u16string_view photometric, const FrameView& layout,
                                        const dicom::FrameBuffers& frames) {
  PixelPresentation p;
  p.palette = ReadColourPalette(dataSet, bigEndian, photometric, layout);
  if (!p.palette && layout.samplesPerPixel == 1) {
    // The signedness of the VOI table input follows Pixel Representation 1.
    p.voiTable = ReadVoiLutTable(dataSet, bigEndian, layout.pixelRepresentation == 1);
    p.voiFunction = ReadVoiFunction(dataSet);
  }
  p.overlayPlanes = ReadOverlayPlanes(dataSet, bigEndian, layout);
  // Masks are built only when some plane was read, so overlayMasks otherwise stays empty.
  if (!p.overlayPlanes.empty()) p.overlayMasks = OverlayMasks(p.overlayPlanes, frames, layout);
  return p;
}

}  // namespace velmora::viewer
