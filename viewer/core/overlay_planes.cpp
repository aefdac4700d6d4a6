/*
 * Reads the overlay planes of each even group from kFirstGroup to kLastGroup, merges them into one
 * byte mask per frame list entry, and paints a mask over an 8-bit picture. ReadOverlayPlanes keeps
 * two kinds of plane: one with its own bit data, where bitPosition stays -1, and one that lives in
 * a bit of the gray samples. It skips any group whose attributes are missing or do not fit the
 * layout. OverlayMasks then walks the frame list and lets addPlane or addSampleBits set bytes of
 * each mask. PaintOverlayMask turns every marked pixel white.
 */
#include "viewer/core/overlay_planes.h"

#include <algorithm>
#include <optional>
#include <string>

#include "dicom/core/dcmelemfun.h"
#include "dicom/core/image_attribute_values.h"
#include "dicom/core/overlay_elements.h"
#include "viewer/core/lookup_table.h"

namespace velmora::viewer {

namespace {

using namespace dicom::overlay;

// Reads the element as 16-bit words in the file's byte order and returns the word at `index`. It
// gives nullopt when the element is absent or too short, so a one-word Overlay Origin leaves
// originColumn at its default of 1.
std::optional<std::uint16_t> word(const dicom::TDcmDataSet& ds, std::uint32_t tag, bool bigEndian,
                                  std::size_t index = 0) {
  const dicom::TDcmElem* e = FirstTopLevel(ds, tag);
  if (!e) return std::nullopt;
  const std::vector<std::uint16_t> w = wordsOf(*e, bigEndian);
  if (w.size() <= index) return std::nullopt;
  return w[index];
}

// Parses the element's raw value as integer text. It gives nullopt when the element is absent.
std::optional<std::int32_t> integerText(const dicom::TDcmDataSet& ds, std::uint32_t tag) {
  const dicom::TDcmElem* e = FirstTopLevel(ds, tag);
  if (!e) return std::nullopt;
  return dicom::ParseIntegerString(std::string(e->VF.begin(), e->VF.end()));
}

// Bits count from bit 0 of byte 0, so bit 11 is bit 3 of byte 1.
bool bitAt(const OverlayPlane& p, std::size_t bit) { return (p.bits[bit >> 3] >> (bit & 7u)) & 1u; }

// Joins overlay frame `overlayFrame` of a plane of its own into the mask.
void addPlane(const OverlayPlane& p, int overlayFrame, std::vector<std::uint8_t>& mask,
              const FrameView& layout) {
  // Each overlay frame takes rows x columns bits, so overlay frame n starts at bit n*rows*columns.
  // For a 512 x 512 plane, frame 2 starts at bit 524288.
  const std::size_t planeBits =
      static_cast<std::size_t>(p.rows) * static_cast<std::size_t>(p.columns);
  const std::size_t first = planeBits * static_cast<std::size_t>(overlayFrame);
  // The plane adds nothing to this frame when its data ends before the frame's last bit.
  if (p.bits.size() * 8 < first + planeBits) return;
  for (int r = 0; r < p.rows; ++r) {
    // Origins count from 1, so origin (1, 1) puts overlay row 0 on image row 0. Pixels that a
    // negative or large origin pushes outside the image are clipped one by one.
    const int y = p.originRow - 1 + r;
    if (y < 0 || y >= layout.rows) continue;
    for (int c = 0; c < p.columns; ++c) {
      const int x = p.originColumn - 1 + c;
      if (x < 0 || x >= layout.columns) continue;
      if (bitAt(p, first + static_cast<std::size_t>(r) * p.columns + c))
        mask[static_cast<std::size_t>(y) * layout.columns + x] = 1;
    }
  }
}

// Joins the plane a bit of the frame's samples holds.
void addSampleBits(const OverlayPlane& p, std::span<const std::uint8_t> frame,
                   std::vector<std::uint8_t>& mask, const FrameView& layout) {
  // Only 8- or 16-bit samples reach here. A 16-bit sample is read as two little-endian bytes.
  const bool wide = layout.bitsAllocated == 16;
  // The count is clamped to the samples that the frame bytes actually hold, so a short frame
  // leaves the rest of the mask as it was.
  const std::size_t count = std::min(layout.pixelCount(), frame.size() / (wide ? 2 : 1));
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned sample = wide ? loadLittle16(frame.data() + 2 * i) : frame[i];
    if ((sample >> p.bitPosition) & 1u) mask[i] = 1;
  }
}

}  // namespace

std::vector<OverlayPlane> ReadOverlayPlanes(const dicom::TDcmDataSet& dataSet, bool bigEndian,
                                            const FrameView& layout) {
  std::vector<OverlayPlane> planes;
  // An image with no size gets no planes.
  if (layout.columns <= 0 || layout.rows <= 0) return planes;
  for (std::uint16_t g = kFirstGroup; g <= kLastGroup; g += 2) {
    const auto rows = word(dataSet, dicom::PackTag(g, kRows), bigEndian);
    const auto columns = word(dataSet, dicom::PackTag(g, kColumns), bigEndian);
    // A group without nonzero Rows and Columns holds no plane and is skipped.
    if (!rows || !columns || *rows == 0 || *columns == 0) continue;
    OverlayPlane p;
    p.group = g;
    p.rows = *rows;
    p.columns = *columns;
    // Origin word 0 is the row and word 1 is the column. Reading them as signed 16-bit keeps
    // 0xFFFF at -1, which lies above or left of the image.
    if (const auto row = word(dataSet, dicom::PackTag(g, kOrigin), bigEndian, 0))
      p.originRow = static_cast<std::int16_t>(*row);
    if (const auto column = word(dataSet, dicom::PackTag(g, kOrigin), bigEndian, 1))
      p.originColumn = static_cast<std::int16_t>(*column);
    const auto frames = integerText(dataSet, dicom::PackTag(g, kFrames));
    // Without Number of Frames in Overlay, the single overlay frame shows on every image frame. A
    // count below 1, or a missing Image Frame Origin, becomes 1.
    p.everyFrame = !frames.has_value();
    p.frames = std::max(frames.value_or(1), 1);
    p.firstFrame =
        std::max<int>(word(dataSet, dicom::PackTag(g, kFrameOrigin), bigEndian).value_or(1), 1);
    // A plane with data of its own keeps the whole value. Which overlay frame applies is checked
    // later, in OverlayMasks and addPlane.
    if (const dicom::TDcmElem* data = FirstTopLevel(dataSet, dicom::PackTag(g, kData))) {
      p.bits = data->VF;
      // An OW value of big-endian data holds each 16-bit word's bytes reversed.
      if (bigEndian && data->VR == "OW")
        for (std::size_t i = 0; i + 1 < p.bits.size(); i += 2) std::swap(p.bits[i], p.bits[i + 1]);
      planes.push_back(std::move(p));
      continue;
    }
    // No data of its own: the plane lies in a bit of 8- or 16-bit gray samples outside the value.
    const auto allocated = word(dataSet, dicom::PackTag(g, kBitsAllocated), bigEndian);
    const auto position = word(dataSet, dicom::PackTag(g, kBitPosition), bigEndian);
    // A plane in the samples needs the group's Bits Allocated to equal the image's, 8 or 16 bits,
    // one sample per pixel, and a bit position inside the sample.
    if (!allocated || !position || *allocated != layout.bitsAllocated ||
        (layout.bitsAllocated != 8 && layout.bitsAllocated != 16) || layout.samplesPerPixel != 1 ||
        *position >= layout.bitsAllocated)
      continue;
    // Bits low to highBit hold the stored value. With bitsStored 12 and highBit 11, low is 0, so
    // bits 12 to 15 can carry a plane and bit 5 is rejected.
    const int low = layout.highBit - layout.bitsStored + 1;
    if (*position >= low && *position <= layout.highBit) continue;
    // Such a plane is read pixel for pixel from the same sample index, so it must match the
    // image's size and sits at origin (1, 1).
    if (p.rows != layout.rows || p.columns != layout.columns) continue;
    p.bitPosition = *position;
    p.originRow = p.originColumn = 1;
    planes.push_back(std::move(p));
  }
  return planes;
}

dicom::FrameBuffers OverlayMasks(const std::vector<OverlayPlane>& planes,
                                 const dicom::FrameBuffers& frames, const FrameView& layout) {
  // There is one slot per frame list entry, and a slot stays empty when nothing shows on that
  // frame.
  dicom::FrameBuffers masks(frames.size());
  bool any = false;
  for (std::size_t entry = 0; entry < frames.size(); ++entry) {
    std::vector<std::uint8_t> mask;
    // Frames count from 1 to match firstFrame. With firstFrame 3, entry 4 (frame 5) uses overlay
    // frame 2.
    const int frame = static_cast<int>(entry) + 1;
    for (const OverlayPlane& p : planes) {
      const int overlayFrame = p.everyFrame ? 0 : frame - p.firstFrame;
      const bool ownData = p.bitPosition < 0;
      // A plane with its own data covers only frames firstFrame to firstFrame+frames-1. A plane in
      // the samples reads each frame's own samples, so it applies to every frame.
      if (ownData && (overlayFrame < 0 || overlayFrame >= p.frames)) continue;
      // The mask is allocated only once some plane applies to the frame.
      if (mask.empty()) mask.assign(layout.pixelCount(), 0);
      if (ownData)
        addPlane(p, overlayFrame, mask, layout);
      else
        addSampleBits(p, frames[entry], mask, layout);
    }
    // A frame whose mask has no byte set keeps an empty slot.
    if (std::find(mask.begin(), mask.end(), 1) == mask.end()) continue;
    masks[entry] = dicom::FrameBytes(mask.begin(), mask.end());
    any = true;
  }
  // When no frame shows any plane, the whole list is emptied, so an empty list means there is no
  // overlay at all.
  if (!any) masks.clear();
  return masks;
}

void PaintOverlayMask(std::span<const std::uint8_t> mask, int maskColumns, int maskLeft,
                      int maskTop, int columns, int rows, const PixelPlane& picture, int left,
                      int top) {
  // The region is used as given: rows and columns are not checked against the mask or the picture.
  const int spp = picture.samplesPerPixel;
  for (int k = 0; k < rows; ++k) {
    const std::uint8_t* m =
        mask.data() + static_cast<std::size_t>(maskTop + k) * maskColumns + maskLeft;
    // A set mask byte writes 255 into all spp samples of its pixel. A gray pixel and a
    // three-sample pixel both turn white.
    std::uint8_t* d = picture.row(top + k) + static_cast<std::size_t>(left) * spp;
    for (int i = 0; i < columns; ++i)
      if (m[i]) std::fill_n(d + static_cast<std::size_t>(i) * spp, spp, std::uint8_t{255});
  }
}

}  // namespace velmora::viewer
