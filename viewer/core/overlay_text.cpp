/*
 * Builds the overlay text strings from the controller's image fields and texts, and switches the
 * overlay text on or off. overlayTexts fills fixed line slots, pads the frame number, and converts
 * the window to rescaled units. For CT or MR it adds parameter lines through appendModalityLines,
 * which checks each value with parseNumber and formats it with fixed. ScreenTextOn stores the flag
 * and then renders through SetGrayWidthCenter.
 */
#include "viewer/core/overlay_text.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace velmora::viewer {

namespace {

// Each char becomes one code unit, so the function suits only ASCII text such as the digits from
// to_string and to_chars.
std::u16string ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::u16string number(long long v) { return ascii(std::to_string(v)); }

// Trunc toward zero, saturated.
long long truncated(double v) {
  // NaN becomes 0, and values beyond about ±9.2e18 saturate, because casting an out-of-range
  // double to long long is undefined.
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return 9200000000000000000LL;
  if (v <= -9.2e18) return -9200000000000000000LL;
  return static_cast<long long>(v);
}

// The text as a floating-point number (blanks around it allowed); nullopt otherwise.
std::optional<double> parseNumber(const std::u16string& text) {
  std::string s;
  for (char16_t ch : text) {
    // Any code unit above ASCII means the text is not a number.
    if (ch > 0x7F) return std::nullopt;
    s.push_back(static_cast<char>(ch));
  }
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  const auto last = s.find_last_not_of(' ');
  const char* begin = s.data() + first;
  const char* end = s.data() + last + 1;
  // A leading '+' is skipped because from_chars rejects it, so " +3.5 " gives 3.5. Trailing text
  // fails the ptr != end check.
  if (*begin == '+') ++begin;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// C-style "%.<precision>f", locale-independent.
std::u16string fixed(double v, int precision) {
  char buffer[64];
  const auto [ptr, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, precision);
  // The function returns an empty string when the number does not fit the buffer.
  if (ec != std::errc()) return u"";
  return ascii(std::string(buffer, ptr));
}

// A single blank counts as no value, so that line shows just "Se: ".
bool blankOrEmpty(const std::u16string& s) { return s.empty() || s == u" "; }

// Lines of the modality block; stops at the first value that is not a number.
struct ModalityLine {
  const std::u16string* value;
  std::u16string prefix;
  int precision;  // -1: the text as it is
  double divisor = 1.0;
  std::u16string suffix = {};
};

void appendModalityLines(const std::vector<ModalityLine>& lines, std::vector<std::u16string>& out) {
  for (const ModalityLine& l : lines) {
    if (l.precision < 0) {
      out.push_back(*l.value);
      continue;
    }
    const std::optional<double> v = parseNumber(*l.value);
    // The list stops at the first value that is not a number. With KVP "120" and tube current
    // "abc", only "KV  120" is added, and the exposure and tilt lines are dropped too.
    if (!v) return;
    // For example, ExposureTime "1500" with divisor 1000 and precision 2 gives "1.50s".
    out.push_back(l.prefix + fixed(*v / l.divisor, l.precision) + l.suffix);
  }
}

}  // namespace

ScreenTextLines overlayTexts(const SorvaneController& c) {
  const ImageFields& f = c.image.Fields;
  const OverlayTexts& t = c.image.Texts;
  ScreenTextLines o;
  o.topLeft[0] = t.ManufacturerModelName;
  o.topLeft[1] = u"Ex: " + t.StudyID;
  o.topLeft[2] = blankOrEmpty(t.SeriesNumber) ? u"Se: " : u"Se: " + t.SeriesNumber;
  o.topLeft[3] = blankOrEmpty(t.InstanceNumber) ? u"Im: " : u"Im: " + t.InstanceNumber;
  o.topLeft[5] = number(f.Columns) + u" x " + number(f.Rows);
  const std::u16string total = number(f.NumberOfFrames);
  std::u16string current = number(c.image.CurrentFrame);
  // The current frame is zero-padded to the width of the total, so frame 7 of 120 shows as "Frm:
  // 007/120".
  if (current.size() < total.size()) current.insert(0, total.size() - current.size(), u'0');
  o.topLeft[6] = u"Frm: " + current + u"/" + total;
  o.topRight[0] = t.InstitutionName;
  o.topRight[1] = t.PatientName;
  o.topRight[2] = t.PatientID;
  // The width is scaled by the slope only, while the centre also gets the intercept. Width 400 and
  // centre 1064 with slope 1 and intercept -1024 give "W = 400  L = 40".
  o.window = u"W = " + number(truncated(f.WindowWidth * f.RescaleSlope)) + u"  L = " +
             number(truncated(f.WindowCenter * f.RescaleSlope + f.RescaleIntercept));
  if (t.Modality == u"CT") {
    const TCTInfo& ct = c.image.CTInfo;
    appendModalityLines({{&ct.KVP, u"KV  ", 0},
                         {&ct.XRayTubeCurrent, u"mA  ", 0},
                         {&ct.ExposureTime, u"", 2, 1000.0, u"s"},
                         {&ct.GantryTilt, u"Tilt: ", 2}},
                        o.modalityLines);
  } else if (t.Modality == u"MR") {
    const TMRInfo& mr = c.image.MRInfo;
    appendModalityLines({{&mr.ScanningSequence, u"", -1},
                         {&mr.RepetitionTime, u"TR:  ", 0},
                         {&mr.EchoTime, u"TE:  ", 0},
                         {&mr.ReceiveCoilName, u"", -1}},
                        o.modalityLines);
  }
  return o;
}

void ScreenTextOn(SorvaneController& c, bool IsOn) {
  c.view.ShowScreenText = IsOn;
  // The new flag takes effect when SetGrayWidthCenter renders the view again.
  c.SetGrayWidthCenter();
}

}  // namespace velmora::viewer
