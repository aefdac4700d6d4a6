#pragma once
// TArrowTool (code 7): a line with a two-barbed head at its first point, the point where the
// drag started; the barbs open towards the second point.

#include <utility>

#include "tools/core/segment_tool.h"

namespace velmora::tools {

class TArrowTool : public SegmentTool<TArrowTool, TLine, 7> {
 public:
  void DrawAll(ToolCanvas& c, const ViewMapping& m, int key, Color lineColor, int lineWidth);
  // Draws the two barbs with the canvas's current pen.
  static void DrawArrowHead(ToolCanvas& c, const TLine& s, const ViewMapping& m, int lineWidth);
  // The two barb ends in paint-box pixels.
  static std::pair<Point, Point> barbEnds(const TLine& s, const ViewMapping& m, int lineWidth);
};

}  // namespace velmora::tools
