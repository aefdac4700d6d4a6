// The rectangle and the ellipse: the two box tools that measure.
#include "tools/core/ellipse_tool.h"
#include "tools/core/rectangle_tool.h"

namespace velmora::tools {

namespace {

// Draws only the shapes whose key equals `key`, in list order. A caller can therefore walk the
// keys one by one, so that boxes of every tool interleave correctly in the shared z-order. The
// outline is passed in, so the rectangle and the ellipse share the handle and label steps.
template <class Shape, class Outline>
void drawStatsBoxes(std::vector<std::unique_ptr<Shape>>& shapes, ToolCanvas& c,
                    const ViewMapping& m, int key, Color lineColor, int lineWidth,
                    Outline&& outline) {
  for (auto& p : shapes) {
    Shape& s = *p;
    if (s.ZKey != key) continue;
    // The pen width found on entry is restored after the outline and handles, so the labels and
    // the next tool do not inherit the shape's line width.
    const int width = beginShapeDraw(c, lineColor, lineWidth);
    outline(s);
    if (s.Selected) drawBoxHandles(c, s, m);
    c.setPenWidth(width);
    if (s.Selected) {
      // The labels are drawn with a clear brush. The solid brush is restored afterwards for
      // whatever is drawn next.
      c.setBrushStyle(BrushStyle::Clear);
      drawBoxLabels(c, s, m, s.AreaText, s.MeanText, s.StdDevText);
    }
    c.setBrushStyle(BrushStyle::Solid);
  }
}

}  // namespace

// Takes the pixel range from rectangleStats and moves its three texts into the shape, which keeps
// them for later draws.
void TRectangleTool::ComputeStats(TRectangle& s, const TGlbParam& frame, const Calibration& cal) {
  StatsTexts t = rectangleStats(s, frame, cal);
  s.AreaText = std::move(t.AreaText);
  s.MeanText = std::move(t.MeanText);
  s.StdDevText = std::move(t.StdDevText);
}

void TRectangleTool::DrawAll(ToolCanvas& c, const ViewMapping& m, int key, Color lineColor,
                             int lineWidth) {
  drawStatsBoxes(Shapes, c, m, key, lineColor, lineWidth,
                 [&](const TRectangle& s) { drawBoxOutline(c, s, m); });
}

// The same as the rectangle, but counting only the pixels strictly inside the inscribed ellipse.
void TEllipseTool::ComputeStats(TEllipse& s, const TGlbParam& frame, const Calibration& cal) {
  StatsTexts t = ellipseStats(s, frame, cal);
  s.AreaText = std::move(t.AreaText);
  s.MeanText = std::move(t.MeanText);
  s.StdDevText = std::move(t.StdDevText);
}

// Both image corners are mapped to screen pixels, and the ellipse is drawn inscribed in that
// screen rectangle. ShapeTool's MoveBy calls this twice with the inverting pen, once to erase and
// once to redraw.
void TEllipseTool::drawOutline(ToolCanvas& c, const TEllipse& s, const ViewMapping& m) {
  const Point p1 = screenPixelOf(m, s.X1, s.Y1);
  const Point p2 = screenPixelOf(m, s.X2, s.Y2);
  c.ellipseOutline({p1.x, p1.y, p2.x, p2.y});
}

void TEllipseTool::DrawAll(ToolCanvas& c, const ViewMapping& m, int key, Color lineColor,
                           int lineWidth) {
  drawStatsBoxes(Shapes, c, m, key, lineColor, lineWidth,
                 [&](const TEllipse& s) { drawOutline(c, s, m); });
}

}  // namespace velmora::tools
