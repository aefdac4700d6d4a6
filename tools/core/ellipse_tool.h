#pragma once
// TEllipseTool (code 9): ellipses inscribed in a box, measuring the pixels strictly inside the
// curve; the box handling is the rectangle's.

#include "tools/core/box_tool.h"
#include "tools/core/region_stats.h"

namespace velmora::tools {

class TEllipseTool : public BoxTool<TEllipseTool, TEllipse, 9> {
 public:
  static void ComputeStats(TEllipse& s, const TGlbParam& frame, const Calibration& cal);
  void DrawAll(ToolCanvas& c, const ViewMapping& m, int key, Color lineColor, int lineWidth);
  void drawOutline(ToolCanvas& c, const TEllipse& s, const ViewMapping& m);
};

}  // namespace velmora::tools
