#pragma once
// What a data set says about turning values into grey levels besides the plain linear window: a
// VOI LUT (0028,3010) that maps modality values through a table, and the VOI LUT Function
// (0028,1056) that shapes the window (LINEAR, LINEAR_EXACT, SIGMOID).

#include <cstdint>
#include <optional>

#include "dicom/core/dcm_elem.h"
#include "viewer/core/lookup_table.h"

namespace velmora::viewer {

enum class VoiFunction { Linear, LinearExact, Sigmoid };

// How the grey table of a render is made when not by the plain window.
struct VoiLook {
  VoiFunction function = VoiFunction::Linear;
  // Replaces the window when set (not owned); its input is value x slope + intercept.
  const LookupTable* table = nullptr;
  double rescaleSlope = 1.0;
  double rescaleIntercept = 0.0;

  bool plainWindow() const { return function == VoiFunction::Linear && table == nullptr; }
};

// The level-0 (0028,1056): LINEAR_EXACT or SIGMOID (blanks trimmed); LINEAR for any other text.
VoiFunction ReadVoiFunction(const dicom::TDcmDataSet& dataSet);
// The first item's table of the level-0 VOI LUT Sequence; nullopt without a usable one.
std::optional<LookupTable> ReadVoiLutTable(const dicom::TDcmDataSet& dataSet, bool bigEndian,
                                           bool signedInput);

// The window, in stored units, that spans the table's input (its width the entry count).
struct StoredWindow {
  double width = 0.0;
  double center = 0.0;
};
StoredWindow TableWindow(const LookupTable& table, double rescaleSlope, double rescaleIntercept);

// Writes entry0[v] for v = -65535..65535 by the look: the table brought to darkest..brightest,
// or the window (width, centre in stored units) through the function; MONOCHROME1 reversed.
void FillVoiEntries(std::uint8_t* entry0, const VoiLook& look, double width, double center,
                    std::uint8_t darkest, std::uint8_t brightest, bool monochrome1);

}  // namespace velmora::viewer
