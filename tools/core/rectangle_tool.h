#pragma once
// TRectangleTool (code 8): axis-parallel rectangles with area, mean and deviation of the pixels
// inside, shown centred in the box while it is selected.

#include "tools/core/box_tool.h"
#include "tools/core/region_stats.h"

namespace velmora::tools {

class TRectangleTool : public BoxTool<TRectangleTool, TRectangle, 8> {
 public:
  static void ComputeStats(TRectangle& s, const TGlbParam& frame, const Calibration& cal);
  void DrawAll(ToolCanvas& c, const ViewMapping& m, int key, Color lineColor, int lineWidth);
};

}  // namespace velmora::tools
