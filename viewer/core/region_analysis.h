#pragma once
// Counting and measuring a rectangle of the current frame: the 65536-bin histogram behind
// GetHistoGram, the smallest and largest value (GetAreaMinMax) and the window SelectBalance
// sets from them. Values are the stored ones: 8-bit gray bytes, the luminance of 8-bit RGB,
// 16-bit samples signed or unsigned by pixel representation.
//
// What the control calls when: GetHistoGram fills a TGlbParam and calls getHistoGram;
// GetAreaMinMax calls getAreaMinMax; SelectBalance takes selectBalanceWindow and re-renders
// through SetGrayWidthCenter.

#include <cstdint>
#include <span>
#include <vector>

#include "viewer/core/frame_pixels.h"
#include "viewer/core/glb_param.h"
#include "viewer/core/gray_window.h"
#include "viewer/core/region_filters.h"

namespace velmora::viewer {

inline constexpr int kHistogramBins = 65536;

// ComputeHistogram: the count of every value in the rectangle (inclusive, corners as given;
// an inverted rectangle counts nothing), in a bin indexed by the value's 16 bits read unsigned
// (negative values land in 32768..65535; 8-bit and luminance values in 0..255). All zero for
// a record without a valid frame.
std::vector<std::int32_t> computeHistogram(const TGlbParam& param, ImageRect rect);

struct HistogramResult {
  std::int32_t TotalPixelNum = 0;
  bool IsSigned = false;
};

// GetHistoGram. -1 with nothing changed when the frame is invalid, ProLeft > columns, ProTop >
// rows, ProRight or ProBottom < 0, CellNum < 0 or HistoTable holds fewer than CellNum elements.
// Otherwise the rectangle is clamped, HistoTable[0..CellNum) zeroed and TotalPixelNum set to
// the pixels in the rectangle (0 for an inverted one). CellWidth 1: HistoTable[k] is the count
// of value k (signed images: k - 32768). CellWidth w > 1: the padding value's count leaves its
// bin and TotalPixelNum, then the first min(CellNum x w, 65536) values add up in cells of w.
// CellWidth below 1: the table stays zero and the answer is -1.
int getHistoGram(const TGlbParam& param, ImageRect rect, std::span<std::int32_t> HistoTable,
                 std::int32_t CellWidth, std::int32_t CellNum, HistogramResult& result);

// GetAreaMinMax after clamping (corners as given): 8-bit starts at 255 / 0 (RGB by luminance,
// no padding test), 16-bit signed at 32767 / -32768, unsigned at 65535 / 0, skipping the
// padding value. An empty rectangle leaves the start values. {-1, -1} for an invalid frame.
PixelRange areaMinMax(const FrameView& frame, ImageRect rect, std::uint32_t pixelPaddingValue);

// SelectBalance's window: the rectangle clamped with ordered corners; width max - min, centre
// min + width / 2, in stored values, or with `lut` over its outputs for min..max (an image
// windowed in a Modality LUT's output).
GrayWindow selectBalanceWindow(const FrameView& frame, ImageRect rect,
                               std::uint32_t pixelPaddingValue,
                               const dicom::ModalityLut* lut = nullptr);

}  // namespace velmora::viewer
