#pragma once
// What a gray stored value shows as: the output of the image's Modality LUT when it has one,
// otherwise slope x value + intercept; the values of a frame that Invert rewrote are first turned
// back, so that readers show the values of the picture as it was before the inversion.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dicom/core/dcm_elem.h"
#include "dicom/core/lookup_table.h"

namespace velmora::dicom {

// A Modality LUT Sequence item: LUT Descriptor (entries, first mapped value, bits 8 to 16) and
// LUT Data, each entry kept to its bits.
struct ModalityLut : LookupTable {
  bool hounsfield = false;  // Modality LUT Type "HU"

  // Stored values below the first mapped value take the first entry, those beyond the last
  // mapped value the last one.
  std::int32_t map(std::int32_t stored) const { return at(stored); }
};

// The first item of the first level-0 Modality LUT Sequence (0028,3000). nullopt without one; a
// sequence whose item cannot be used sets `problem` to what is wrong with it (the image then
// shows its stored values through the rescale, as before).
std::optional<ModalityLut> ReadModalityLut(const TDcmDataSet& dataSet, bool bigEndian,
                                           int pixelRepresentation, std::string* problem);

// How Invert rewrote the gray values: signed values negated, unsigned ones (and colour samples)
// taken from `top`.
struct GrayInversion {
  bool inverted = false;
  bool isSigned = false;
  std::int32_t top = 0;
  // The value before the inversion (Invert is its own reverse).
  std::int32_t original(std::int32_t value) const {
    if (!inverted) return value;
    return isSigned ? -value : top - value;
  }
};

struct GrayOutput {
  double slope = 1.0;
  double intercept = 0.0;
  std::shared_ptr<const ModalityLut> lut;
  GrayInversion inversion;

  // The value shown for stored value `stored`.
  double value(std::int32_t stored) const {
    const std::int32_t v = inversion.original(stored);
    return lut ? static_cast<double>(lut->map(v)) : v * slope + intercept;
  }
  // The values are labelled HU.
  bool hounsfield() const { return lut ? lut->hounsfield : intercept != 0.0; }
};

}  // namespace velmora::dicom
