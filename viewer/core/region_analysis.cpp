/*
 * Measures a rectangle of the current frame for the histogram, min/max and auto-window calls.
 * forEachValue walks the clamped rectangle row by row, yielding stored gray values or RGB
 * luminance. computeHistogram bins these values by their low 16 bits, and getHistoGram checks the
 * request and folds those bins into the caller's cells. areaMinMax tracks the extremes, which
 * selectBalanceWindow turns into a width and centre.
 */
#include "viewer/core/region_analysis.h"

#include <algorithm>

#include "viewer/core/frame_values.h"

namespace velmora::viewer {

namespace {

constexpr int kSignedOffset = 32768;

// Calls visit(value) for every pixel of the rectangle, rows top to bottom, columns left to
// right: the stored value of gray samples, the luminance of RGB.
template <typename Visit>
void forEachValue(const FrameView& f, ImageRect r, Visit&& visit) {
  // No bounds are checked here: callers pass a rectangle already clamped into the frame, and an
  // inverted one runs no loop.
  const std::size_t bpp = f.bytesPerPixel();
  const dicom::GraySamples gray = f.graySamples();
  const auto columns = static_cast<std::size_t>(f.columns);
  for (int y = r.Top; y <= r.Bottom; ++y) {
    const std::size_t rowStart = static_cast<std::size_t>(y) * columns;
    const std::uint8_t* row = f.bytes.data() + rowStart * bpp;
    if (f.samplesPerPixel == 3) {
      for (int x = r.Left; x <= r.Right; ++x)
        visit(f.luminanceAt(rowStart + static_cast<std::size_t>(x)));
    } else if (f.bitsAllocated == 16) {
      for (int x = r.Left; x <= r.Right; ++x)
        visit(gray.value(loadLittle16(row + 2 * static_cast<std::size_t>(x))));
    } else {
      for (int x = r.Left; x <= r.Right; ++x) visit(gray.value(row[x]));
    }
  }
}

// Planar frames are refused because the walk reads samples interleaved.
bool usable(const FrameView& f) { return f.valid() && !f.planar; }

}  // namespace

std::vector<std::int32_t> computeHistogram(const TGlbParam& param, ImageRect rect) {
  std::vector<std::int32_t> bins(kHistogramBins, 0);
  const FrameView f = frameOf(param);
  if (!usable(f)) return bins;
  // The bin of a value is its low 16 bits: negative values land in 32768..65535.
  forEachValue(f, clampRect(rect, f.columns, f.rows),
               [&](std::int32_t v) { ++bins[static_cast<std::uint16_t>(v)]; });
  return bins;
}

int getHistoGram(const TGlbParam& param, ImageRect rect, std::span<std::int32_t> HistoTable,
                 std::int32_t CellWidth, std::int32_t CellNum, HistogramResult& result) {
  const FrameView f = frameOf(param);
  // Tested before clamping: with 512 columns, Left 512 passes and is clamped to 511, while Left
  // 513 fails.
  if (!usable(f) || rect.Left > f.columns || rect.Top > f.rows || rect.Right < 0 ||
      rect.Bottom < 0) {
    return -1;
  }
  if (CellNum < 0 || HistoTable.size() < static_cast<std::size_t>(CellNum)) return -1;
  const ImageRect r = clampRect(rect, f.columns, f.rows);
  std::fill_n(HistoTable.begin(), CellNum, 0);
  const std::int64_t width = std::max(r.Right - r.Left + 1, 0);
  const std::int64_t height = std::max(r.Bottom - r.Top + 1, 0);
  result.TotalPixelNum = static_cast<std::int32_t>(width * height);
  result.IsSigned = param.PixelRepresentation == 1;
  // Tested after the zeroing and the total, so a bad CellWidth still leaves both of those changed.
  if (CellWidth < 1) return -1;

  std::vector<std::int32_t> bins = computeHistogram(param, r);
  // The i-th value of the table: 0, 1, 2 ... or -32768, -32767 ... for signed images.
  auto binOf = [&](std::int64_t i) {
    // Signed example: index 0 reads bin (0 + 32768) & 0xFFFF = 32768, where -32768 lands, and
    // index 32768 reads bin 0, the value 0.
    return static_cast<std::size_t>(result.IsSigned ? (i + kSignedOffset) & 0xFFFF : i);
  };
  if (CellWidth == 1) {
    const std::int64_t n = std::min<std::int64_t>(CellNum, kHistogramBins);
    for (std::int64_t k = 0; k < n; ++k) HistoTable[static_cast<std::size_t>(k)] = bins[binOf(k)];
    return 0;
  }
  // The padding value is taken out only when cells are wider than 1.
  if (param.PixelPaddingValue != static_cast<std::int32_t>(kNoPixelPadding)) {
    std::int32_t& padded = bins[static_cast<std::uint32_t>(param.PixelPaddingValue) & 0xFFFFu];
    result.TotalPixelNum -= padded;
    padded = 0;
  }
  // The product is 64-bit so it cannot overflow int. CellNum 256 and CellWidth 256 cover all 65536
  // values, and i / 256 always stays below CellNum.
  const std::int64_t n = std::min<std::int64_t>(std::int64_t{CellNum} * CellWidth, kHistogramBins);
  for (std::int64_t i = 0; i < n; ++i)
    HistoTable[static_cast<std::size_t>(i / CellWidth)] += bins[binOf(i)];
  return 0;
}

PixelRange areaMinMax(const FrameView& f, ImageRect rect, std::uint32_t pixelPaddingValue) {
  if (!usable(f)) return {-1, -1};
  const ImageRect r = clampRect(rect, f.columns, f.rows);
  const bool isSigned = f.pixelRepresentation == 1;
  // 8-bit frames never skip padding. An empty rectangle returns the start values, so smallest can
  // exceed largest.
  if (f.bitsAllocated == 8) {
    const dicom::GraySamples gray = f.graySamples();
    PixelRange range{255, 0};
    if (f.samplesPerPixel == 1 && isSigned) range = {gray.highest(), gray.lowest()};
    forEachValue(f, r, [&](std::int32_t v) {
      range.smallest = std::min(range.smallest, v);
      range.largest = std::max(range.largest, v);
    });
    return range;
  }
  const bool skipPadding = pixelPaddingValue != kNoPixelPadding;
  // Compared by low 16 bits, so a padding value of 0xFFFF also matches the signed value -1.
  const auto padding = static_cast<std::uint16_t>(pixelPaddingValue & 0xFFFFu);
  PixelRange range{isSigned ? 32767 : 65535, isSigned ? -32768 : 0};
  forEachValue(f, r, [&](std::int32_t v) {
    if (skipPadding && static_cast<std::uint16_t>(v) == padding) return;
    range.smallest = std::min(range.smallest, v);
    range.largest = std::max(range.largest, v);
  });
  return range;
}

GrayWindow selectBalanceWindow(const FrameView& frame, ImageRect rect,
                               std::uint32_t pixelPaddingValue, const dicom::ModalityLut* lut) {
  // Ordered corners mean that a rectangle dragged up or to the left still covers pixels.
  PixelRange range =
      areaMinMax(frame, clampOrderedRect(rect, frame.columns, frame.rows), pixelPaddingValue);
  // Skipped when every pixel was padding or none was visited, since the start values are then
  // still inverted.
  if (lut && frame.samplesPerPixel == 1 && range.smallest <= range.largest) {
    const TableOutputs outputs = TableOutputRange(*lut, range.smallest, range.largest);
    range = {outputs.lowest, outputs.highest};
  }
  const double width = static_cast<double>(range.largest) - range.smallest;
  // A min of 100 and a max of 500 give width 400 and centre 300.
  return {width, range.smallest + width / 2.0};
}

}  // namespace velmora::viewer
