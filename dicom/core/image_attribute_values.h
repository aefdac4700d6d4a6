#pragma once
// How the image attributes (group 0028) are read from a data set: one rule for the viewer's load
// and for the reader's and writer's own checks, so a file the writer accepts is one the viewer
// loads with the same meaning.
//
// The level-0 elements are walked in list order; a tag given twice counts by its first copy (the
// one every writer keeps, RepeatedTopLevelElements); an empty value leaves its field as it was; a
// multi-valued number takes its first value; a binary number is read by its VR (the dictionary's
// for UN), IS and DS texts are trimmed and parsed. A value that cannot be converted is skipped:
// its field keeps its value and the walk goes on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dicom/core/dcm_elem.h"

namespace velmora::dicom {

// The first value of a multi-valued text: everything before the first backslash, cut at a NUL
// byte, with blanks (space) trimmed on both sides.
std::string_view FirstValueText(std::string_view text);
// DS: the first value as a decimal number (C locale; optional sign, exponent). nullopt for an
// empty, malformed or out-of-range value, and for NaN or infinity.
std::optional<double> ParseDecimalString(std::string_view text);
// IS: the first value as a 32-bit integer (optional sign). nullopt for an empty, malformed or
// out-of-range value.
std::optional<int32_t> ParseIntegerString(std::string_view text);

// The group 0028 attributes, with the values the walk starts from set by the caller.
struct ImageAttributeValues {
  int32_t HighBit = 0;
  std::optional<std::string> Photometric;  // the element's 8-bit text, blanks trimmed
  int32_t SamplesPerPixel = 1;
  int32_t PlanarConfiguration = 0;
  int32_t NumberOfFrames = 1;
  int32_t LargestPixel = -1;
  int32_t SmallestPixel = -1;
  double WindowWidth = 0.0;
  double WindowCenter = 0.0;
  double RescaleIntercept = 0.0;
  double RescaleSlope = 1.0;
  uint16_t Rows = 0;
  uint16_t Columns = 0;
  int32_t BitsAllocated = 0;
  int32_t BitsStored = 0;
  int32_t PixelRepresentation = 0;
  uint32_t PixelPaddingValue = 0;
};

// Reads the attributes of `dataSet` into `values`: true, or false when a value cannot be converted.
// Such an attribute is skipped (its field keeps its value) and the walk goes on; `unreadable`
// receives the list index of each skipped element, in list order.
bool ReadImageAttributeValues(const TDcmDataSet& dataSet, bool bigEndian,
                              ImageAttributeValues& values,
                              std::vector<int32_t>* unreadable = nullptr);

}  // namespace velmora::dicom
