#pragma once
// TLineTool (code 6): plain straight lines without a label.

#include "tools/core/segment_tool.h"

namespace velmora::tools {

class TLineTool : public SegmentTool<TLineTool, TLine, 6> {
 public:
  void DrawAll(ToolCanvas& c, const ViewMapping& m, int key, Color lineColor, int lineWidth);
};

// The line, then (for arrows) the head, then the handles of a selected shape.
void drawLineShape(ToolCanvas& c, const TLine& s, const ViewMapping& m, Color lineColor,
                   int lineWidth, bool arrowHead);

}  // namespace velmora::tools
