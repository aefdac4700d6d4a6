/*
 * Rewrites a data set's element list so that it describes a saved image whose pixels were turned,
 * mirrored or recompressed. PixelPlacement is a map with unit coefficients from each saved pixel
 * to the source pixel it came from, and each flip or turn is composed onto the current map using
 * the frame size before that change. PlaceGeometry reads the finished map to rewrite orientation,
 * position, patient orientation and row/column pairs, raising SaveError for anything it cannot
 * carry. MarkLossyJpeg leaves a 16-blank ratio value, which FillLossyRatio or PadLossyRatio later
 * overwrite through setLastRatio. Values are handled as backslash-separated text and written back
 * through setText, which keeps lengths even.
 */
#include "dicom/writer/derived_image.h"

#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "dicom/core/dcmelemfun.h"
#include "dicom/core/element_lookup.h"
#include "dicom/core/image_attribute_values.h"
#include "dicom/core/new_uid.h"
#include "dicom/writer/save_source.h"

namespace velmora::dicom {

namespace {

constexpr uint32_t kImageTypeTag = 0x00080008u;
constexpr uint32_t kSOPInstanceUIDTag = 0x00080018u;
constexpr uint32_t kUltrasoundRegionsTag = 0x00186011u;
constexpr uint32_t kPatientOrientationTag = 0x00200020u;
constexpr uint32_t kImagePositionTag = 0x00200032u;
constexpr uint32_t kImageOrientationTag = 0x00200037u;
constexpr uint32_t kPixelSpacingTag = 0x00280030u;
constexpr uint32_t kLossyImageCompressionTag = 0x00282110u;
constexpr uint32_t kLossyImageCompressionMethodTag = 0x00282114u;
// Pairs of values given for the rows first, then for the columns.
constexpr uint32_t kRowColumnPairs[] = {kPixelSpacingTag, 0x00181164u /* Imager Pixel Spacing */,
                                        0x00182010u /* Nominal Scanned Pixel Spacing */,
                                        0x00280034u /* Pixel Aspect Ratio */};

// The pointer points into `list`, so it is only good until the list next grows; a missing tag
// gives null.
TDcmElem* findTop(std::vector<TDcmElem>& list, uint32_t tag) {
  const auto at = FirstTopLevelIndex(list, tag);
  return at ? &list[*at] : nullptr;
}

// Splits the value text at each backslash and passes each piece through FirstValueText; "1\2"
// gives {"1", "2"}, and an empty text still gives one empty value.
std::vector<std::string> valuesOf(const TDcmElem& e) {
  std::vector<std::string> values;
  const std::string text = ElemValueToStr(e);
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\\', start);
    values.push_back(std::string(FirstValueText(text.substr(start, end - start))));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return values;
}

std::string joined(const std::vector<std::string>& values) {
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) text += (i ? "\\" : "") + values[i];
  return text;
}

// Callers need this check because valuesOf never returns an empty list for a blank value.
bool isEmpty(const TDcmElem& e) {
  return TrimBlanks(ElemValueToStr(e)).find_first_not_of(' ') == std::string::npos;
}

// An odd length gets one pad byte, NUL for UI and a blank otherwise, so VL is always even; a
// 5-character UID becomes 6 bytes ending in NUL.
void setText(TDcmElem& e, std::string_view text) {
  e.VF.assign(text.begin(), text.end());
  if (e.VF.size() % 2 != 0) e.VF.push_back(e.VR == "UI" ? 0 : ' ');
  e.VL = static_cast<int32_t>(e.VF.size());
}

// The element `tag`, added with `vr` when the list has none at the top level.
TDcmElem& topElement(std::vector<TDcmElem>& list, uint32_t tag, const char* vr) {
  if (TDcmElem* e = findTop(list, tag)) return *e;
  // The new element is empty, so isEmpty holds for it until a caller sets its text; emplace_back
  // may move the list, so pointers taken earlier may no longer be good.
  return list.emplace_back(TDcmElem{tag, vr, 0, {}, 0, 0});
}

// Any value that ParseDecimalString rejects empties the whole result, so the callers' size checks
// refuse the element rather than use part of it.
std::vector<double> numbersOf(const std::vector<std::string>& values) {
  std::vector<double> numbers;
  for (const std::string& v : values) {
    const auto n = ParseDecimalString(v);
    if (!n) return {};
    numbers.push_back(*n);
  }
  return numbers;
}

// `text` (a decimal) times `sign`, kept as written where it can be.
std::string signedText(const std::string& text, double value, int32_t sign) {
  // A zero value is kept as written, whatever the sign.
  if (sign > 0 || value == 0) return text;
  // Negating strips a leading minus, or replaces a leading plus with one; "0.5" becomes "-0.5" and
  // "-1" becomes "1".
  if (text[0] == '-') return text.substr(1);
  const std::string negated = "-" + (text[0] == '+' ? text.substr(1) : text);
  // A DS value holds at most 16 characters, so a negation that grows past that is written again
  // from the number.
  return negated.size() <= 16 ? negated : DecimalText(-value);
}

char oppositeDirection(char c) {
  switch (c) {
    case 'L':
      return 'R';
    case 'R':
      return 'L';
    case 'A':
      return 'P';
    case 'P':
      return 'A';
    case 'H':
      return 'F';
    case 'F':
      return 'H';
    default:
      return 0;
  }
}

// With a negative sign each letter becomes its opposite, so "LP" becomes "RA"; any other letter
// aborts the save through SaveError.
std::string signedDirection(const std::string& letters, int32_t sign) {
  if (sign > 0) return letters;
  std::string out;
  for (char c : letters) {
    const char o = oppositeDirection(c);
    if (!o) throw SaveError("Patient Orientation holds a direction other than L, R, A, P, H, F");
    out.push_back(o);
  }
  return out;
}

void refuseTransformed(const std::string& what) {
  throw SaveError(what +
                  " cannot be turned or mirrored with the pixels; save without the flip or "
                  "turn");
}

}  // namespace

// Saved column 0 must read the old last column, so x0 and y0 move by columns - 1 steps; from the
// identity with 512 columns, x0 becomes 511 and xc becomes -1. Using the current xc and yc lets
// the flip follow earlier turns.
void PixelPlacement::flipH(int32_t columns) {
  // old column = columns - 1 - column
  x0 += xc * (columns - 1);
  y0 += yc * (columns - 1);
  xc = -xc;
  yc = -yc;
}

// From the identity with 256 rows, y0 becomes 255 and yr becomes -1.
void PixelPlacement::flipV(int32_t rows) {
  x0 += xr * (rows - 1);
  y0 += yr * (rows - 1);
  xr = -xr;
  yr = -yr;
}

// The two flips change different coefficients and their offsets add, so their order does not
// matter.
void PixelPlacement::turn180(int32_t columns, int32_t rows) {
  flipH(columns);
  flipV(rows);
}

// From the identity with 4 rows this gives xc 0, xr 1, yc -1, yr 0, y0 3, so saved pixel (0, 0) is
// the old bottom-left pixel, column 0, row 3. The copy is needed because every new coefficient is
// read from one being replaced.
void PixelPlacement::turnCW90(int32_t rows) {
  // old column = row, old row = rows - 1 - column
  const PixelPlacement a = *this;
  xc = -a.xr;
  yc = -a.yr;
  xr = a.xc;
  yr = a.yc;
  x0 = a.x0 + a.xr * (rows - 1);
  y0 = a.y0 + a.yr * (rows - 1);
}

// From the identity with 5 columns this gives xr -1, x0 4, yc 1, so saved pixel (0, 0) is the old
// top-right pixel, column 4, row 0.
void PixelPlacement::turnCCW90(int32_t columns) {
  // old column = columns - 1 - row, old row = column
  const PixelPlacement a = *this;
  xc = a.xr;
  yc = a.yr;
  xr = -a.xc;
  yr = -a.yc;
  x0 = a.x0 + a.xc * (columns - 1);
  y0 = a.y0 + a.yc * (columns - 1);
}

// Tries 12 significant digits, then fewer, until the %g text fits the 16 characters of a DS value;
// a negative zero is written as "0".
std::string DecimalText(double value) {
  char text[32];
  for (int precision = 12; precision > 0; --precision) {
    std::snprintf(text, sizeof text, "%.*g", precision, value);
    if (std::string(text).size() <= 16) break;
  }
  const std::string out = text;
  return out == "-0" ? "0" : out;
}

// The identity leaves the list untouched. The first pass only checks, so a list holding nested
// orientation, position or spacing, top-level overlay data or ultrasound regions is refused before
// anything changes.
void PlaceGeometry(std::vector<TDcmElem>& list, const PixelPlacement& p) {
  if (p.identity()) return;
  for (const TDcmElem& e : list) {
    const bool geometry =
        e.Tag == kImageOrientationTag || e.Tag == kImagePositionTag || e.Tag == kPixelSpacingTag;
    if (e.ElemLevel > 0 && geometry) {
      refuseTransformed(
          "Orientation, position or spacing given inside a sequence (functional "
          "groups, detector information)");
    }
    if (e.ElemLevel != 0) continue;
    // The mask keeps the group's high byte, its lowest bit and the element, so it matches Overlay
    // Data (60xx,3000) in each even group from 6000 to 60FE.
    if ((e.Tag & 0xFF01FFFFu) == 0x60003000u) refuseTransformed("An overlay plane");
    if (e.Tag == kUltrasoundRegionsTag) refuseTransformed("The ultrasound regions");
  }
  // With xc 0 a saved row runs down an old column, which means a quarter turn; only then are the
  // row/column pairs exchanged at the end.
  const bool quarter = p.xc == 0;
  auto present = [&](uint32_t tag) {
    TDcmElem* e = findTop(list, tag);
    return e && !isEmpty(*e) ? e : nullptr;
  };

  // Rows first, then columns: the saved pixels' steps along their rows and down their columns.
  std::optional<std::array<double, 2>> spacing;
  // Spacing is kept only when it has exactly two numbers, and it is needed only when the position
  // has to move.
  if (TDcmElem* s = present(kPixelSpacingTag)) {
    const std::vector<double> n = numbersOf(valuesOf(*s));
    if (n.size() == 2) spacing = std::array<double, 2>{n[0], n[1]};
  }
  TDcmElem* orientation = present(kImageOrientationTag);
  TDcmElem* position = present(kImagePositionTag);
  if (position && !orientation)
    refuseTransformed("Image Position (Patient) without Image Orientation (Patient)");
  if (orientation) {
    const std::vector<std::string> texts = valuesOf(*orientation);
    const std::vector<double> n = numbersOf(texts);
    if (n.size() != 6)
      refuseTransformed("An Image Orientation (Patient) of other than six numbers");
    // Along a saved row the patient moves along the old row (xc) or column (yc) direction.
    std::vector<std::string> turned;
    // Takes the old row cosines (values 0-2) when the saved direction follows the old row, else
    // the old column cosines (values 3-5), with that sign; after flipH, direction(-1, 0) negates
    // the row cosines.
    auto direction = [&](int32_t alongRow, int32_t alongColumn) {
      const int first = alongRow != 0 ? 0 : 3;
      const int32_t sign = alongRow != 0 ? alongRow : alongColumn;
      for (int i = 0; i < 3; ++i)
        turned.push_back(signedText(texts[first + i], n[first + i], sign));
    };
    direction(p.xc, p.yc);
    direction(p.xr, p.yr);
    // The position moves only when the first saved pixel is not the old first pixel. Spacing's
    // second value is the step along a row, so it goes with x0 and the row cosines; flipH on 512
    // columns with spacing 0.5 and row cosines 1, 0, 0 adds 255.5 to x.
    if (position && (p.x0 != 0 || p.y0 != 0)) {
      const std::vector<double> ipp = numbersOf(valuesOf(*position));
      if (ipp.size() != 3)
        refuseTransformed("An Image Position (Patient) of other than three numbers");
      if (!spacing) refuseTransformed("Image Position (Patient) without Pixel Spacing");
      std::vector<std::string> moved;
      for (int i = 0; i < 3; ++i) {
        moved.push_back(
            DecimalText(ipp[i] + p.x0 * (*spacing)[1] * n[i] + p.y0 * (*spacing)[0] * n[3 + i]));
      }
      setText(*position, joined(moved));
    }
    setText(*orientation, joined(turned));
  }
  if (TDcmElem* po = present(kPatientOrientationTag)) {
    const std::vector<std::string> d = valuesOf(*po);
    if (d.size() != 2) refuseTransformed("A Patient Orientation of other than two values");
    // The first value is the row direction and the second the column direction, each taken from
    // the old one that it follows; a clockwise turn of "A\F" gives "H\A". A throw here comes after
    // the orientation and position have already been rewritten.
    const std::string row = p.xc != 0 ? signedDirection(d[0], p.xc) : signedDirection(d[1], p.yc);
    const std::string column =
        p.xr != 0 ? signedDirection(d[0], p.xr) : signedDirection(d[1], p.yr);
    setText(*po, row + "\\" + column);
  }
  if (!quarter) return;
  // Each pair present is swapped as written, so "0.3\0.4" becomes "0.4\0.3".
  for (uint32_t tag : kRowColumnPairs) {
    TDcmElem* e = present(tag);
    if (!e) continue;
    const std::vector<std::string> v = valuesOf(*e);
    if (v.size() != 2)
      refuseTransformed("A pixel spacing or aspect ratio of other than two values");
    setText(*e, v[1] + "\\" + v[0]);
  }
}

// An empty uid draws a new one from NewInstanceUid. Without the isEmpty check, a blank Image Type
// would yield one empty value and end up as just "DERIVED". A given Image Type keeps its later
// values: "ORIGINAL\PRIMARY\AXIAL" becomes "DERIVED\PRIMARY\AXIAL".
void MarkDerived(std::vector<TDcmElem>& list, const std::string& uid) {
  setText(topElement(list, kSOPInstanceUIDTag, "UI"), uid.empty() ? NewInstanceUid() : uid);
  TDcmElem& type = topElement(list, kImageTypeTag, "CS");
  std::vector<std::string> values = isEmpty(type) ? std::vector<std::string>{} : valuesOf(type);
  if (values.empty()) values = {"DERIVED", "SECONDARY"};
  values[0] = "DERIVED";
  setText(type, joined(values));
}

void MarkLossyJpeg(std::vector<TDcmElem>& list) {
  TDcmElem& lossy = topElement(list, kLossyImageCompressionTag, "CS");
  // An earlier compression counts as lossy only when the first value is exactly "01"; otherwise
  // the old ratio and method are replaced rather than appended to.
  const bool wasLossy = !isEmpty(lossy) && valuesOf(lossy)[0] == "01";
  setText(lossy, "01");
  // Earlier compressions keep their values; this one's come after them.
  auto appended = [&](uint32_t tag, const char* vr, const std::string& value) {
    TDcmElem& e = topElement(list, tag, vr);
    // After an earlier "01" with ratio "10", the ratio becomes "10\" followed by 16 blanks, and
    // the method gets a second ISO_10918_1.
    const std::string before = wasLossy && !isEmpty(e) ? joined(valuesOf(e)) + "\\" : "";
    setText(e, before + value);
  };
  appended(kLossyImageCompressionRatioTag, "DS", std::string(kLossyRatioWidth, ' '));
  appended(kLossyImageCompressionMethodTag, "CS", "ISO_10918_1");
}

std::string LossyRatioText(uint64_t uncompressed, uint64_t compressed) {
  // A zero compressed size gives "0.00", and 1048576 over 65536 gives "16.00"; only text longer
  // than 16 characters falls back to DecimalText.
  const double ratio =
      compressed ? static_cast<double>(uncompressed) / static_cast<double>(compressed) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", ratio);
  return std::string(text).size() <= kLossyRatioWidth ? text : DecimalText(ratio);
}

namespace {

// Replaces only the text after the last backslash, or the whole value when there is none, so
// earlier ratios stay. resize pads with blanks and also cuts anything longer to 16 characters.
void setLastRatio(std::vector<TDcmElem>& list, std::string value, bool fixedWidth) {
  TDcmElem* e = findTop(list, kLossyImageCompressionRatioTag);
  if (!e) return;
  std::string text = ElemValueToStr(*e);
  const size_t last = text.rfind('\\');
  if (fixedWidth) value.resize(kLossyRatioWidth, ' ');
  setText(*e, (last == std::string::npos ? "" : text.substr(0, last + 1)) + value);
}

}  // namespace

void FillLossyRatio(std::vector<TDcmElem>& list, uint64_t uncompressed, uint64_t compressed,
                    bool fixedWidth) {
  setLastRatio(list, LossyRatioText(uncompressed, compressed), fixedWidth);
}

// "10\5.2" keeps "10\" and ends in "5.2" followed by 13 blanks.
void PadLossyRatio(std::vector<TDcmElem>& list) {
  TDcmElem* e = findTop(list, kLossyImageCompressionRatioTag);
  if (!e) return;
  const std::string text = ElemValueToStr(*e);
  const size_t last = text.rfind('\\');
  setLastRatio(list, TrimBlanks(last == std::string::npos ? text : text.substr(last + 1)), true);
}

}  // namespace velmora::dicom
