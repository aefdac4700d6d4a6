/*
 * Turns a data element's stored bytes into text or into one typed value, with the VR choosing the
 * path. Numeric VRs are read in fixed-size steps by readUnsigned and readNumber in the given byte
 * order, printed with formatGeneral15 or std::to_string, and joined with backslashes. OB, OW, UN,
 * SQ and the empty VR are refused, while other VRs pass their bytes through unchanged as 8-bit
 * text. readTypedValue either picks one number by index or widens the whole text. valueSize caps
 * every read at the bytes VF actually holds.
 */
#include "dicom/access/value_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "dicom/access/ansi_text.h"
#include "dicom/core/dcm_tags.h"

namespace velmora::dicom {
namespace {

enum class NumKind { None, Float32, Float64, Int32, UInt32, Int16, UInt16, Tag };

struct NumVR {
  NumKind kind;
  size_t size;
};

// Each binary-number VR maps to its kind and byte width; any other VR gets None with size 0, which
// callers test before dividing by the size.
NumVR numericVR(const std::string& vr) {
  if (vr == "FL") return {NumKind::Float32, 4};
  if (vr == "FD") return {NumKind::Float64, 8};
  if (vr == "SL") return {NumKind::Int32, 4};
  if (vr == "UL") return {NumKind::UInt32, 4};
  if (vr == "SS") return {NumKind::Int16, 2};
  if (vr == "US") return {NumKind::UInt16, 2};
  if (vr == "AT") return {NumKind::Tag, 4};
  return {NumKind::None, 0};
}

bool isBinaryVR(const std::string& vr) { return vr == "OB" || vr == "OW" || vr == "UN"; }

// The value bytes actually present: never more than the element holds.
size_t valueSize(const TDcmElem& e) {
  if (e.VL <= 0) return 0;
  // VL is positive here, so the cast through uint32 is exact; the min keeps reads inside VF, so a
  // VL of 8 with 4 stored bytes gives 4.
  return std::min<size_t>(static_cast<uint32_t>(e.VL), e.VF.size());
}

// The value is built from the most significant byte: in big endian the bytes are taken in order,
// in little endian from the last, so {0x02,0x00} gives 2 little endian and 512 big endian.
uint64_t readUnsigned(const uint8_t* p, size_t size, bool bigEndian) {
  uint64_t v = 0;
  for (size_t i = 0; i < size; ++i) {
    size_t at = bigEndian ? i : size - 1 - i;
    v = (v << 8) | p[at];
  }
  return v;
}

struct Number {
  bool isFloat = false;
  double f = 0;
  int64_t i = 0;
};

Number readNumber(NumKind kind, const uint8_t* p, bool bigEndian) {
  Number n;
  switch (kind) {
    case NumKind::Float32: {
      // The bit pattern is assembled as an integer and then copied into the float, so byte order
      // is handled in one place.
      uint32_t bits = static_cast<uint32_t>(readUnsigned(p, 4, bigEndian));
      float f;
      std::memcpy(&f, &bits, 4);
      n.isFloat = true;
      n.f = f;
      break;
    }
    case NumKind::Float64: {
      uint64_t bits = readUnsigned(p, 8, bigEndian);
      double d;
      std::memcpy(&d, &bits, 8);
      n.isFloat = true;
      n.f = d;
      break;
    }
    case NumKind::Int32:
      // Casting to a signed type of the same width gives the negative value, so FE FF FF FF reads
      // as -2.
      n.i = static_cast<int32_t>(readUnsigned(p, 4, bigEndian));
      break;
    case NumKind::UInt32:
      n.i = static_cast<uint32_t>(readUnsigned(p, 4, bigEndian));
      break;
    case NumKind::Int16:
      n.i = static_cast<int16_t>(readUnsigned(p, 2, bigEndian));
      break;
    case NumKind::UInt16:
      n.i = static_cast<uint16_t>(readUnsigned(p, 2, bigEndian));
      break;
    case NumKind::Tag: {
      // Group then element, each its own 16-bit number.
      uint32_t group = static_cast<uint32_t>(readUnsigned(p, 2, bigEndian));
      uint32_t element = static_cast<uint32_t>(readUnsigned(p + 2, 2, bigEndian));
      // For example, 28 00 10 00 little endian gives group 0x0028 and element 0x0010, so
      // 0x0028*65536+0x10 = 2621456.
      n.i = static_cast<int64_t>(group) * 65536 + element;
      break;
    }
    case NumKind::None:
      break;
  }
  return n;
}

}  // namespace

std::string formatGeneral15(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  char buf[40];
  // %.14e rounds to exactly 15 significant digits, and the sign is taken off here and added back
  // below.
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
  // buf: d.dddddddddddddde[+-]xx
  std::string digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits.push_back(*p);
  // atoi reads the signed exponent that follows the 'e'.
  int exp10 = std::atoi(p + 1);  // value = d.ddd x 10^exp10
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = value < 0 ? "-" : "";
  // For example, 2.25 gives digits "225" with point 1, so "2.25"; 1e15 has point 16 and so becomes
  // "1E15"; 0.0001 has point -3 and gives "0.0001", while 0.00001 has point -4 and gives "1E-5".
  int point = exp10 + 1;  // digits before the decimal point
  if (point > 15 || point < -3) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exp10);
  } else if (point <= 0) {
    out += "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    // Whole numbers are padded with zeros, so 100 gives digits "1", point 3, and "100".
    out += digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<size_t>(point)) + "." +
           digits.substr(static_cast<size_t>(point));
  }
  return out;
}

std::optional<std::string> valueAsAnsiText(const TDcmElem& elem, bool bigEndian) {
  if (elem.VR.empty() || elem.VR == "SQ" || isBinaryVR(elem.VR)) return std::nullopt;
  size_t size = valueSize(elem);
  NumVR num = numericVR(elem.VR);
  if (num.kind == NumKind::None)
    return std::string(reinterpret_cast<const char*>(elem.VF.data()), size);
  std::string text;
  // Only whole values are read and trailing partial bytes are dropped, so a 4-byte FD gives "".
  for (size_t at = 0; at + num.size <= size; at += num.size) {
    if (at > 0) text += '\\';
    Number n = readNumber(num.kind, elem.VF.data() + at, bigEndian);
    // Integers go through int64, so UL 0x80000000 prints as 2147483648 rather than a negative
    // number.
    text += n.isFloat ? formatGeneral15(n.f) : std::to_string(n.i);
  }
  return text;
}

int32_t readTypedValue(const TDcmElem& elem, int32_t IndexOfVM, bool bigEndian, int32_t& VM,
                       AccessValue& VF) {
  // VM is cleared first so every early return leaves it defined: 0 for SQ and structural tags.
  VM = 0;
  if (elem.VR == "SQ") return -1;
  // Pixel data is refused by its tag, even with VR OW, before the binary-VR check that would set
  // VM to 1.
  switch (elem.Tag) {
    case kPixelDataTag:
    case kItemTag:
    case kItemDelimitationTag:
    case kSequenceDelimitationTag:
      return -1;
    default:
      break;
  }
  if (isBinaryVR(elem.VR)) {
    VM = 1;
    return -1;
  }
  size_t size = valueSize(elem);
  NumVR num = numericVR(elem.VR);
  if (num.kind == NumKind::None) {
    VM = -1;
    // VM is already -1 at this point, so an empty text element still reports VM -1.
    if (size == 0) return -1;  // an element without a value
    VF = ansiToWide(std::string_view(reinterpret_cast<const char*>(elem.VF.data()), size));
    return 3;
  }
  // VM counts whole values only, so a 4-byte US has VM 2.
  VM = static_cast<int32_t>(size / num.size);
  // The index falls back to 0 before the VM check, and with VM 0 the function returns -1 without
  // reading anything.
  if (IndexOfVM < 0 || IndexOfVM >= VM) IndexOfVM = 0;
  if (VM == 0) return -1;
  Number n =
      readNumber(num.kind, elem.VF.data() + static_cast<size_t>(IndexOfVM) * num.size, bigEndian);
  if (n.isFloat) {
    VF = n.f;
    return 2;
  }
  // Going through uint32 to int32 wraps UL 0x80000000 to INT32_MIN.
  VF = static_cast<int32_t>(static_cast<uint32_t>(n.i));
  return 1;
}

}  // namespace velmora::dicom
