#pragma once
// TCalLenTool (code 4): straight distances, labelled in mm when the image is calibrated, else
// in image pixels.

#include <string>

#include "tools/core/calibration.h"
#include "tools/core/segment_tool.h"

namespace velmora::tools {

class TCalLenTool : public SegmentTool<TCalLenTool, TCalLen, 4> {
 public:
  // In mm when calibrated, else in image pixels.
  static void ComputeLength(TCalLen& s, const Calibration& cal);
  // "12.50mm" or "37.00pixs".
  static std::string labelOf(const TCalLen& s, const Calibration& cal);
  void DrawAll(ToolCanvas& c, const ViewMapping& m, int key, Color lineColor, int lineWidth,
               const Calibration& cal);
};

}  // namespace velmora::tools
