#pragma once
// GetHistoGram, GetAreaMinMax, SelectBalance and the filters Smooth, Sharpen and Median on the
// controller's current frame (the pixel work is region_analysis.h and region_filters.h).

#include <cstdint>
#include <vector>

#include "viewer/core/region_filters.h"
#include "viewer/core/sorvane_controller.h"

namespace velmora::viewer {

struct Histogram {
  std::int32_t TotalPixelNum = 0;
  bool IsSigned = false;
};

// Fails without an image or as getHistoGram refuses; on success the table holds the cells.
ViewerResult GetHistoGram(SorvaneController& c, ImageRect rect,
                          std::vector<std::int32_t>& HistoTable, std::int32_t CellWidth,
                          std::int32_t CellNum, Histogram& result);
ViewerResult GetAreaMinMax(const SorvaneController& c, ImageRect rect, std::int32_t& Min,
                           std::int32_t& Max);
// The window that spans the area's values (corners ordered, clamped to the frame) in the units
// the image is windowed in: stored values, or a Modality LUT's outputs. False without an image.
bool AreaWindow(const SorvaneController& c, ImageRect rect, GrayWindow& window);
// The window from the area's range, then the render.
ViewerResult SelectBalance(SorvaneController& c, ImageRect rect);
// The filter on the current frame, then DicomReDraw.
ViewerResult Smooth(SorvaneController& c, ImageRect rect, std::int32_t Factor);
ViewerResult Sharpen(SorvaneController& c, ImageRect rect, std::int32_t Factor);
ViewerResult Median(SorvaneController& c, ImageRect rect, std::int32_t Mode, std::int32_t Factor);

// SetPseudoColor: type 0 gray, 1-5 the colour maps; the palette-active flag is on for 1-5.
ViewerResult SetPseudoColor(SorvaneController& c, std::int32_t ColorType);
// PaletteSet: SetGray, or the palette from three tables (nullopt: not an array, which fails and
// keeps the palette). DicomReDraw in every case.
ViewerResult PaletteSet(SorvaneController& c, bool SetGray, const std::vector<std::int32_t>* RTable,
                        const std::vector<std::int32_t>* GTable,
                        const std::vector<std::int32_t>* BTable);

}  // namespace velmora::viewer
