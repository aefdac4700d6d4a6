#pragma once
// What a save whose pixels differ from the data set's says about itself: a new SOP Instance UID,
// Image Type DERIVED, the lossy compression marks, and the geometry (orientation, position,
// spacing) that fits pixels turned or mirrored in the viewer.

#include <cstdint>
#include <string>

#include "dicom/core/dcm_elem.h"

namespace velmora::dicom {

// Where a saved pixel comes from: the pixel at column c, row r of the saved frame is the data
// set's pixel at column xc*c + xr*r + x0, row yc*c + yr*r + y0. Flips and turns keep each of
// xc, xr, yc, yr at -1, 0 or 1 with one of xc, yc and one of xr, yr not 0.
struct PixelPlacement {
  int32_t xc = 1, xr = 0, x0 = 0;
  int32_t yc = 0, yr = 1, y0 = 0;

  bool identity() const { return xc == 1 && xr == 0 && x0 == 0 && yc == 0 && yr == 1 && y0 == 0; }
  // Followed by a change of the frames, given by the size before it.
  void flipH(int32_t columns);
  void flipV(int32_t rows);
  void turn180(int32_t columns, int32_t rows);
  void turnCW90(int32_t rows);
  void turnCCW90(int32_t columns);

  friend bool operator==(const PixelPlacement&, const PixelPlacement&) = default;
};

// How the frames differ from the pixels the data set was read with.
struct PixelEdits {
  PixelPlacement placement;
  bool valuesChanged = false;  // inverted or filtered

  bool any() const { return valuesChanged || !placement.identity(); }
};

// Turns and mirrors the top-level geometry of `list` with `placement`: Image Orientation
// (Patient), Image Position (Patient), Patient Orientation and, on a quarter turn, the pixel
// spacings and aspect ratio exchanged. Raises SaveError naming what cannot be carried.
void PlaceGeometry(std::vector<TDcmElem>& list, const PixelPlacement& placement);

// SOP Instance UID `uid` (a new one when empty) and Image Type DERIVED (first value;
// "DERIVED\SECONDARY" when the data set gives none).
void MarkDerived(std::vector<TDcmElem>& list, const std::string& uid = {});

// Lossy Image Compression "01", its method ISO_10918_1 and a ratio placeholder of
// kLossyRatioWidth characters, after the values of an earlier lossy compression.
void MarkLossyJpeg(std::vector<TDcmElem>& list);
inline constexpr uint32_t kLossyImageCompressionRatioTag = 0x00282112u;
inline constexpr size_t kLossyRatioWidth = 16;
// The ratio `uncompressed` / `compressed` as a decimal string.
std::string LossyRatioText(uint64_t uncompressed, uint64_t compressed);
// Writes the ratio into the placeholder MarkLossyJpeg left (the last value of the element);
// with `fixedWidth` blank padded to kLossyRatioWidth characters, so that it can be written over
// a placeholder already in a file.
void FillLossyRatio(std::vector<TDcmElem>& list, uint64_t uncompressed, uint64_t compressed,
                    bool fixedWidth);
// The ratio's last value blank padded to kLossyRatioWidth characters.
void PadLossyRatio(std::vector<TDcmElem>& list);

// A decimal string of at most 16 characters for `value`.
std::string DecimalText(double value);

}  // namespace velmora::dicom
