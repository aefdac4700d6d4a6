#pragma once
// Conversions of attribute value texts read for the display: integer (IS) and decimal (DS)
// strings, multi-valued texts, and the photometric default. Pure functions over the 8-bit value
// text as the data set holds it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::viewer {

// The first value of a multi-valued text: everything before the first backslash, cut at a NUL
// byte, with blanks (space) trimmed on both sides.
std::string_view firstValueText(std::string_view text);

// DS: the first value parsed as a decimal number (C locale; optional sign, exponent). nullopt
// for an empty, malformed or out-of-range value, and for NaN or infinity.
std::optional<double> parseDecimalString(std::string_view text);

// IS: the first value as a 32-bit integer (optional sign). nullopt for an empty, malformed or
// out-of-range value.
std::optional<std::int32_t> parseIntegerString(std::string_view text);

// Photometric interpretation after the attribute walk: an empty text becomes "MONOCHROME2" for
// 8 bits with 1 sample or 16 bits, "RGB" for 8 bits with 3 samples, else stays empty.
std::u16string defaultPhotometric(std::u16string_view photometric, int bitsAllocated,
                                  int samplesPerPixel);

// CT values of the overlay text, with the values ReadCTInfo starts from.
struct TCTInfo {
  std::u16string KVP = u"0";
  std::u16string ExposureTime = u"0";
  std::u16string XRayTubeCurrent = u"0";
  std::u16string GantryTilt = u"0.00";
};

// MR values of the overlay text, with the values ReadMRInfo starts from.
struct TMRInfo {
  std::u16string ScanningSequence;
  std::u16string RepetitionTime = u"0";
  std::u16string EchoTime = u"0";
  std::u16string ReceiveCoilName;
};

}  // namespace velmora::viewer
