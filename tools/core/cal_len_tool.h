#pragma once
// TCalLenTool (code 4): straight distances, labelled in mm when the image is calibrated, else
// in image pixels.

#include <string>

#include "tools/core/segment_tool.h"

namespace velmora::tools {

class TCalLenTool : public SegmentTool<TCalLenTool, TCalLen, 4> {
 public:
  bool Calibrated = false;
  double Spacing1 = 0.0;  // row spacing, the height of a pixel (mm)
  double Spacing2 = 0.0;  // column spacing, the width of a pixel (mm)

  void SetCalibration(bool calibrated, double spacing1, double spacing2);
  void ComputeLength(TCalLen& s) const;
  // "12.50mm" or "37.00pixs".
  std::string labelOf(const TCalLen& s) const;
  void DrawAll(ToolCanvas& c, const ViewMapping& m, int key, Color lineColor, int lineWidth);
};

}  // namespace velmora::tools
