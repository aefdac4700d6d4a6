/*
 * Reads the VOI LUT Function and the VOI LUT Sequence from the top level of a data set and fills
 * the grey table that renders index by stored value, from -65535 to 65535. TableWindow turns a
 * read table into a window in stored units. FillVoiEntries maps each stored value through the
 * table or through the window shaped by the function.
 */
#include "viewer/core/voi_lut.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "dicom/core/dcmelemfun.h"

namespace velmora::viewer {

namespace {

constexpr std::uint32_t kVoiLutFunctionTag = 0x00281056u;
constexpr std::uint32_t kVoiLutSequenceTag = 0x00283010u;
constexpr std::uint32_t kLutDescriptorTag = 0x00283002u;
constexpr std::uint32_t kLutDataTag = 0x00283006u;
constexpr int kMinValue = -65535;
constexpr int kMaxValue = 65535;

}  // namespace

VoiFunction ReadVoiFunction(const dicom::TDcmDataSet& dataSet) {
  // Without the element the plain linear function applies.
  const dicom::TDcmElem* e = FirstTopLevel(dataSet, kVoiLutFunctionTag);
  if (!e) return VoiFunction::Linear;
  std::string text(e->VF.begin(), e->VF.end());
  // The text is cut at the first NUL and trimmed before comparison.
  text = dicom::TrimBlanks(text.substr(0, text.find('\0')));
  if (text == "LINEAR_EXACT") return VoiFunction::LinearExact;
  if (text == "SIGMOID") return VoiFunction::Sigmoid;
  return VoiFunction::Linear;
}

std::optional<LookupTable> ReadVoiLutTable(const dicom::TDcmDataSet& dataSet, bool bigEndian,
                                           bool signedInput) {
  const auto item = firstItemOf(dataSet, kVoiLutSequenceTag);
  if (!item) return std::nullopt;
  auto table = readLookupTable(findInItem(dataSet, *item, kLutDescriptorTag),
                               findInItem(dataSet, *item, kLutDataTag), bigEndian, signedInput);
  // A table without entries counts as no table.
  if (table && table->entries.empty()) return std::nullopt;
  return table;
}

StoredWindow TableWindow(const LookupTable& table, double rescaleSlope, double rescaleIntercept) {
  // A zero slope is taken as 1 so that the division stays defined.
  const double slope = rescaleSlope == 0.0 ? 1.0 : rescaleSlope;
  const double count = static_cast<double>(table.entries.size());
  // Example: 4096 entries, firstMapped -1024, slope 1, intercept -1024 give width 4096 and centre
  // (-1024 + 2048 + 1024) / 1 = 2048.
  return {count / std::abs(slope), (table.firstMapped + count / 2.0 - rescaleIntercept) / slope};
}

void FillVoiEntries(std::uint8_t* entry0, const VoiLook& look, double width, double center,
                    std::uint8_t darkest, std::uint8_t brightest, bool monochrome1) {
  const double lo = darkest;
  const double hi = brightest;
  const double range = hi - lo;
  auto put = [&](int v, double y) {
    const auto level = static_cast<std::uint8_t>(std::lround(std::clamp(y, lo, hi)));
    // MONOCHROME1 mirrors within darkest..brightest: with 0..255, level 10 becomes 245.
    entry0[v] = monochrome1 ? static_cast<std::uint8_t>(darkest + brightest - level) : level;
  };
  if (look.table) {
    const LookupTable& t = *look.table;
    const double largest = t.largestEntry();
    for (int v = kMinValue; v <= kMaxValue; ++v) {
      const double x = v * look.rescaleSlope + look.rescaleIntercept;
      // Entries are capped at the largest entry and scaled so that it reaches brightest.
      const double entry = std::min<double>(t.at(std::llround(x)), largest);
      put(v, lo + entry * range / largest);
    }
    return;
  }
  for (int v = kMinValue; v <= kMaxValue; ++v) {
    double y = 0.0;
    // A zero or negative width becomes a step at the centre.
    if (width <= 0.0) {
      y = v > center ? hi : lo;
    } else if (look.function == VoiFunction::Sigmoid) {
      y = lo + range / (1.0 + std::exp(-4.0 * (v - center) / width));
    } else if (v <= center - width / 2.0) {
      y = lo;
    } else if (v > center + width / 2.0) {
      y = hi;
    } else {
      // Example: centre 100, width 200 and v 100 give the middle of the range.
      y = ((v - center) / width + 0.5) * range + lo;
    }
    put(v, y);
  }
}

}  // namespace velmora::viewer
