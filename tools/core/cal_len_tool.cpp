/*
 * Computes and draws length measurements; dragging, hit testing and editing come from SegmentTool,
 * and the length is recomputed with the current calibration on every draw.
 */
#include "tools/core/cal_len_tool.h"

#include <cmath>

#include "tools/core/tool_labels.h"

namespace velmora::tools {

void TCalLenTool::ComputeLength(TCalLen& s, const Calibration& cal) {
  const double dx = s.X2 - s.X1;
  const double dy = s.Y2 - s.Y1;
  // Column spacing scales X and row spacing scales Y: a 30 by 40 pixel segment is 50 pixs, or 25mm
  // at 0.5mm in both directions.
  s.Length = cal.Calibrated ? std::sqrt((dx * cal.Spacing2) * (dx * cal.Spacing2) +
                                        (dy * cal.Spacing1) * (dy * cal.Spacing1))
                            : std::sqrt(dx * dx + dy * dy);
}

std::string TCalLenTool::labelOf(const TCalLen& s, const Calibration& cal) {
  return formatFixed2(s.Length) + (cal.Calibrated ? "mm" : "pixs");
}

void TCalLenTool::DrawAll(ToolCanvas& c, const ViewMapping& m, int key, Color lineColor,
                          int lineWidth, const Calibration& cal) {
  for (auto& p : Shapes) {
    TCalLen& s = *p;
    if (s.ZKey != key) continue;
    const int width = beginShapeDraw(c, lineColor, lineWidth);
    const Point s1 = screenPixelOf(m, s.X1, s.Y1);
    const Point s2 = screenPixelOf(m, s.X2, s.Y2);
    c.line(s1.x, s1.y, s2.x, s2.y);
    if (s.Selected) {
      handlePen(c);
      drawHandle(c, s1);
      drawHandle(c, s2);
    } else {
      // Unselected lines mark their ends with circles 6 pixels across instead of handles.
      c.ellipse({s1.x - 3, s1.y - 3, s1.x + 3, s1.y + 3});
      c.ellipse({s2.x - 3, s2.y - 3, s2.x + 3, s2.y + 3});
    }
    c.setPenWidth(width);
    c.setBrushStyle(BrushStyle::Clear);
    ComputeLength(s, cal);
    c.textOut(s1.x + 8, s1.y + 8, labelOf(s, cal));
    c.setBrushStyle(BrushStyle::Solid);
  }
}

}  // namespace velmora::tools
