#pragma once
// TEllipseTool (code 9): ellipses inscribed in a box, measuring the pixels strictly inside the
// curve; the box handling is the rectangle's.

#include "tools/core/box_tool.h"
#include "tools/core/region_stats.h"

namespace velmora::tools {

class TEllipseTool : public BoxTool<TEllipseTool, TEllipse, 9> {
 public:
  bool Calibrated = false;
  double Spacing1 = 0.0;
  double Spacing2 = 0.0;

  void SetCalibration(bool calibrated, double spacing1, double spacing2);
  void ComputeStats(TEllipse& s, const TGlbParam& frame) const;
  void DrawAll(ToolCanvas& c, const ViewMapping& m, int key, Color lineColor, int lineWidth);
  void drawOutline(ToolCanvas& c, const TEllipse& s, const ViewMapping& m);
};

}  // namespace velmora::tools
