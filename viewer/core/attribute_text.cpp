/*
 * Thin forwards of the value-text parsers to the dicom layer, plus the photometric default that
 * fills an empty photometric text from the bit depth and the samples per pixel.
 */
#include "viewer/core/attribute_text.h"

#include "dicom/core/image_attribute_values.h"

namespace velmora::viewer {

std::string_view firstValueText(std::string_view text) { return dicom::FirstValueText(text); }

std::optional<double> parseDecimalString(std::string_view text) {
  return dicom::ParseDecimalString(text);
}

std::optional<std::int32_t> parseIntegerString(std::string_view text) {
  return dicom::ParseIntegerString(text);
}

std::u16string defaultPhotometric(std::u16string_view photometric, int bitsAllocated,
                                  int samplesPerPixel) {
  // A non-empty text is kept as given. The 16-bit test ignores the sample count, so an empty text
  // with 16 bits and 3 samples still becomes MONOCHROME2.
  if (!photometric.empty()) return std::u16string(photometric);
  if (bitsAllocated == 8 && samplesPerPixel == 1) return u"MONOCHROME2";
  if (bitsAllocated == 8 && samplesPerPixel == 3) return u"RGB";
  if (bitsAllocated == 16) return u"MONOCHROME2";
  return {};
}

}  // namespace velmora::viewer
