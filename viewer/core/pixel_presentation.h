#pragma once
// What a DICOM file says about its pixels beyond rescale and window, read once at load: the
// colours of a PALETTE COLOR image, a VOI LUT, the VOI LUT Function and the overlay planes.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dicom/core/dcm_core_state.h"
#include "viewer/core/colour_palette.h"
#include "viewer/core/frame_pixels.h"
#include "viewer/core/overlay_planes.h"
#include "viewer/core/voi_lut.h"

namespace velmora::viewer {

struct PixelPresentation {
  std::optional<ColourPalette> palette;
  std::optional<LookupTable> voiTable;
  VoiFunction voiFunction = VoiFunction::Linear;
  // The window (stored units) that stands for the VOI table: while the image's window is this
  // one, the table makes the picture. Set when the file gives no window of its own.
  std::optional<StoredWindow> tableWindow;
  // While Invert has rewritten the values: `voiTable` for the values as they now are, its output
  // reversed, so that it shows the picture before the inversion reversed (see InvertVoiTable).
  std::optional<LookupTable> invertedVoiTable;
  std::vector<OverlayPlane> overlayPlanes;
  // One per frame list entry (see OverlayMasks); empty when no plane shows.
  dicom::FrameBuffers overlayMasks;

  // The overlay mask of frame list entry `entry`; empty when none shows on it.
  std::span<const std::uint8_t> overlayMask(std::int32_t entry) const {
    if (entry < 0 || static_cast<std::size_t>(entry) >= overlayMasks.size()) return {};
    return overlayMasks[static_cast<std::size_t>(entry)];
  }
};

// Reads them from the parsed file; `layout` is the image's sample layout with its bits stored
// and high bit, `frames` the frame list.
PixelPresentation ReadPixelPresentation(const dicom::TDcmDataSet& dataSet, bool bigEndian,
                                        std::u16string_view photometric, const FrameView& layout,
                                        const dicom::FrameBuffers& frames);

}  // namespace velmora::viewer
