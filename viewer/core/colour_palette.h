#pragma once
// PALETTE COLOR images: each gray sample is an index into three colour tables (red, green, blue),
// given whole or as segments. The frames keep the indices; the picture shows their colours.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "dicom/core/dcm_elem.h"
#include "dicom/core/stored_value.h"
#include "viewer/core/dib.h"
#include "viewer/core/frame_pixels.h"
#include "viewer/core/lookup_table.h"

namespace velmora::viewer {

inline constexpr std::u16string_view kPaletteColourPhotometric = u"PALETTE COLOR";

struct ColourPalette {
  LookupTable red;
  LookupTable green;
  LookupTable blue;
  // B, G, R for every sample a frame can hold (256 or 65536), the index taken out of the sample
  // as the image's layout says: one lookup a pixel.
  std::vector<std::uint8_t> bgr;
  int bitsAllocated = 8;

  // The colour of index `value`, 8 bits a channel.
  dicom::Rgb8 colourOf(std::int32_t value) const;
};

// The palette of a PALETTE COLOR image of one 8- or 16-bit sample a pixel (`layout` gives the
// samples); nullopt for other images, or when a table is missing or malformed.
std::optional<ColourPalette> ReadColourPalette(const dicom::TDcmDataSet& dataSet, bool bigEndian,
                                               std::u16string_view photometric,
                                               const FrameView& layout);

// Maps `columns` x `rows` indices of `source` from (sourceLeft, sourceTop) to B, G, R at
// (destinationLeft, destinationTop) of a 3-sample destination. The caller checks the region.
void MapPaletteColours(const FrameView& source, int sourceLeft, int sourceTop, int columns,
                       int rows, const PixelPlane& destination, int destinationLeft,
                       int destinationTop, const ColourPalette& palette);

}  // namespace velmora::viewer
