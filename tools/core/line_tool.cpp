/*
 * Draws plain lines, and through drawLineShape also arrows, whose head comes from TArrowTool.
 * DrawAll paints only the shapes that hold the given z-key, and drawLineShape sets the pen back to
 * the width that beginShapeDraw returned.
 */
#include "tools/core/line_tool.h"

#include "tools/core/arrow_tool.h"

namespace velmora::tools {

void drawLineShape(ToolCanvas& c, const TLine& s, const ViewMapping& m, Color lineColor,
                   int lineWidth, bool arrowHead) {
  const int width = beginShapeDraw(c, lineColor, lineWidth);
  const Point s1 = screenPixelOf(m, s.X1, s.Y1);
  const Point s2 = screenPixelOf(m, s.X2, s.Y2);
  c.line(s1.x, s1.y, s2.x, s2.y);
  if (arrowHead) TArrowTool::DrawArrowHead(c, s, m, lineWidth);
  if (s.Selected) {
    handlePen(c);
    drawHandle(c, s1);
    drawHandle(c, s2);
  }
  c.setPenWidth(width);
}

void TLineTool::DrawAll(ToolCanvas& c, const ViewMapping& m, int key, Color lineColor,
                        int lineWidth) {
  for (auto& p : Shapes)
    if (p->ZKey == key) drawLineShape(c, *p, m, lineColor, lineWidth, false);
}

}  // namespace velmora::tools
