/*
 * Reads the group-0028 image attributes from the level-0 elements into ImageAttributeValues. Each
 * element is converted by its VR: binary integer VRs are decoded directly, and anything else is
 * parsed as IS or DS text from its first value. A value that cannot be converted throws
 * ConversionError from the helpers. ReadImageAttributeValues catches it for that one element,
 * records the element's index and goes on with the rest, so the caller must seed the fields with
 * the defaults it wants kept.
 */
#include "dicom/core/image_attribute_values.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <unordered_set>

#include "dicom/core/byte_order.h"
#include "dicom/core/dcm_data_dict.h"
#include "dicom/core/dcmelemfun.h"

namespace velmora::dicom {

namespace {

// from_chars takes no leading '+'.
std::string_view withoutPlus(std::string_view value) {
  // Only a single leading '+' before a digit is dropped: "+5" becomes "5", while "+-5" and a lone
  // "+" are kept and then fail to parse.
  if (value.size() > 1 && value[0] == '+' && value[1] != '-' && value[1] != '+') {
    value.remove_prefix(1);
  }
  return value;
}

struct ConversionError : std::runtime_error {
  ConversionError() : std::runtime_error("the value cannot be converted") {}
};

bool emptyValue(const TDcmElem& elem) {
  // A binary value with any bytes counts as present; only text VRs whose first value is blank are
  // treated as empty.
  if (elem.VL <= 0 || elem.VF.empty()) return true;
  return FirstValueText(ElemValueToStr(elem)).empty() && IsTextVR(elem.VR);
}

// The VR that decides how the value is stored: the element's, or the dictionary's for UN.
std::string_view storageVR(const TDcmElem& elem) {
  // An element read as UN, or without a VR, is decoded with the dictionary's VR for its tag.
  if (elem.VR == "UN" || elem.VR.empty()) return GetVRByTag(elem.Tag);
  return elem.VR;
}

// The first value of a binary number, or nullopt when the VR is not a binary integer VR.
std::optional<double> binaryNumber(const TDcmElem& elem, bool bigEndian) {
  const std::string_view vr = storageVR(elem);
  const auto& v = elem.VF;
  auto u16 = [&] { return LoadUInt16(v.data(), bigEndian); };
  auto u32 = [&] { return LoadUInt32(v.data(), bigEndian); };
  // A value too short for its VR throws instead of returning nullopt, so it is never parsed as
  // text.
  if (vr == "US" || vr == "XS" || vr == "OW") {
    if (v.size() < 2) throw ConversionError();
    return u16();
  }
  if (vr == "SS") {
    if (v.size() < 2) throw ConversionError();
    return static_cast<int16_t>(u16());
  }
  if (vr == "UL") {
    if (v.size() < 4) throw ConversionError();
    return u32();
  }
  if (vr == "SL") {
    if (v.size() < 4) throw ConversionError();
    return static_cast<int32_t>(u32());
  }
  // Other VRs, such as IS and DS, return nullopt, and the callers then parse the value as text.
  return std::nullopt;
}

int32_t integerValue(const TDcmElem& elem, bool bigEndian) {
  // Binary values are at most 32 bits, so the double holds them exactly; UL wraps like the
  // 32-bit fields.
  if (auto number = binaryNumber(elem, bigEndian)) {
    // Going through int64 first makes the narrowing wrap: UL 4294967295 gives -1.
    return static_cast<int32_t>(static_cast<int64_t>(*number));
  }
  if (auto parsed = ParseIntegerString(ElemValueToStr(elem))) return *parsed;
  throw ConversionError();
}

double decimalValue(const TDcmElem& elem, bool bigEndian) {
  if (auto number = binaryNumber(elem, bigEndian)) return *number;
  if (auto parsed = ParseDecimalString(ElemValueToStr(elem))) return *parsed;
  throw ConversionError();
}

void readOne(const TDcmElem& e, bool bigEndian, ImageAttributeValues& f) {
  auto integer = [&] { return integerValue(e, bigEndian); };
  switch (e.Tag) {
    case 0x00280102:
      f.HighBit = integer();
      break;
    case 0x00280004:
      f.Photometric = TrimBlanks(ElemValueToStr(e));
      break;
    case 0x00280002:
      f.SamplesPerPixel = integer();
      break;
    case 0x00280006:
      f.PlanarConfiguration = integer();
      break;
    case 0x00280008:
      f.NumberOfFrames = integer();
      break;
    case 0x00281051:
      f.WindowWidth = decimalValue(e, bigEndian);
      break;
    case 0x00281050:
      f.WindowCenter = decimalValue(e, bigEndian);
      break;
    case 0x00281052:
      f.RescaleIntercept = decimalValue(e, bigEndian);
      break;
    case 0x00281053:
      f.RescaleSlope = decimalValue(e, bigEndian);
      break;
    case 0x00280010:
      // Rows and Columns keep only the low 16 bits, so 65536 becomes 0.
      f.Rows = static_cast<uint16_t>(integer());
      break;
    case 0x00280011:
      f.Columns = static_cast<uint16_t>(integer());
      break;
    case 0x00280100:
      f.BitsAllocated = integer();
      break;
    case 0x00280101:
      f.BitsStored = integer();
      break;
    case 0x00280103:
      f.PixelRepresentation = integer();
      break;
    case 0x00280107:
      f.LargestPixel = integer();
      break;
    case 0x00280108:
      f.SmallestPixel = integer();
      break;
    case 0x00280120:
      // A negative padding value wraps, so -1 is stored as 0xFFFFFFFF.
      f.PixelPaddingValue = static_cast<uint32_t>(integer());
      break;
    default:
      break;
  }
}

}  // namespace

std::string_view FirstValueText(std::string_view text) {
  // Cutting at the NUL first means a backslash after a NUL is never reached; "  12\34" gives "12".
  text = text.substr(0, text.find('\0'));
  text = text.substr(0, text.find('\\'));
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::optional<double> ParseDecimalString(std::string_view text) {
  const std::string_view value = withoutPlus(FirstValueText(text));
  if (value.empty()) return std::nullopt;
  double result = 0.0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), result,
                                         std::chars_format::general);
  // The end check rejects trailing text such as "1.5mm", and isfinite rejects the "inf" and "nan"
  // that from_chars accepts.
  if (ec != std::errc{} || end != value.data() + value.size() || !std::isfinite(result)) {
    return std::nullopt;
  }
  return result;
}

std::optional<int32_t> ParseIntegerString(std::string_view text) {
  const std::string_view value = withoutPlus(FirstValueText(text));
  if (value.empty()) return std::nullopt;
  int32_t result = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), result);
  // A value outside int32, such as "2147483648", makes from_chars report out of range, which gives
  // nullopt.
  if (ec != std::errc{} || end != value.data() + value.size()) return std::nullopt;
  return result;
}

bool ReadImageAttributeValues(const TDcmDataSet& dataSet, bool bigEndian,
                              ImageAttributeValues& values, std::vector<int32_t>* unreadable) {
  const auto& list = dataSet.ElemList;
  std::unordered_set<uint32_t> seen;
  bool read = true;
  for (size_t i = 0; i < list.size(); ++i) {
    const TDcmElem& e = list[i];
    // The tag goes into `seen` before the emptiness test, so an empty first copy still hides every
    // later copy of the same tag.
    if (e.ElemLevel != 0 || (e.Tag >> 16) != 0x0028 || !seen.insert(e.Tag).second ||
        emptyValue(e)) {
      continue;
    }
    try {
      readOne(e, bigEndian, values);
    } catch (const ConversionError&) {
      // Only this attribute is lost; the ones after it are still read.
      if (unreadable) unreadable->push_back(static_cast<int32_t>(i));
      // The return value only reports the failure; the fields already read, and those read after
      // it, are kept.
      read = false;
    }
  }
  return read;
}

}  // namespace velmora::dicom
