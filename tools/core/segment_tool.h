#pragma once
// The two-point tools (length, line, arrow): a drag from the start area places the first point
// at the mouse-down and the second at the mouse; the free point is kept on the visible image.

#include "tools/core/shape_tool.h"
#include "tools/core/tool_geometry.h"

namespace velmora::tools {

template <class Derived, class Shape, int Code>
class SegmentTool : public ShapeTool<Derived, Shape, Code> {
  using Base = ShapeTool<Derived, Shape, Code>;

 public:
  bool State = false;  // a shape is being drawn

  void BeginShape(int mode, ToolCanvas&, MouseButton button, int X, int Y, const ViewMapping& m,
                  const ViewRect& r) {
    this->beginTwoPoint(State, mode, button, X, Y, m, r);
  }

  void DragNewShape(int mode, ToolCanvas& c, int X, int Y, int PrevX, int PrevY,
                    const ViewMapping& m, const ViewRect& r) {
    Shape* s = this->buildingShape();
    if (mode != Code || !State || s == nullptr) return;
    const PointF p = screenToImage(m, X, Y);
    s->X2 = p.x;
    s->Y2 = p.y;
    ClipSegmentToImage(X, Y, m, r, s->X1, s->Y1, s->X2, s->Y2);
    const Point s1 = screenPixelOf(m, s->X1, s->Y1);
    c.setPenMode(PenMode::Not);
    c.line(s1.x, s1.y, PrevX, PrevY);
    c.line(s1.x, s1.y, X, Y);
    c.setPenMode(PenMode::Copy);
  }

  // Ends drawing; false after dropping a shape whose points coincide.
  bool EndShape(int mode, MouseButton button) {
    return this->endTwoPoint(State, mode, button) != nullptr;
  }

  void DeleteAll() {
    this->clearShapes();
    State = false;
  }

  int HitPart(Shape& s, int X, int Y, const ViewMapping& m) {
    s.Part = HitTestSegment(X, Y, s.X1, s.Y1, s.X2, s.Y2, m);
    return s.Part;
  }
  static int cursorFor(int) { return kCrSizeAll; }
  void drawOutline(ToolCanvas& c, const Shape& s, const ViewMapping& m) {
    const Point a = screenPixelOf(m, s.X1, s.Y1);
    const Point b = screenPixelOf(m, s.X2, s.Y2);
    c.line(a.x, a.y, b.x, b.y);
  }

  // Parts 1 and 2 move that point with the other fixed.
  void DragHandle(ToolCanvas& c, int listIndex, int X, int Y, int PrevX, int PrevY,
                  const ViewMapping& m, const ViewRect& r) {
    Shape* s = this->at(listIndex);
    if (s == nullptr) return;
    this->Current = s;
    if (s->Part != 1 && s->Part != 2) return;
    double& mx = s->Part == 1 ? s->X1 : s->X2;
    double& my = s->Part == 1 ? s->Y1 : s->Y2;
    const double fx = s->Part == 1 ? s->X2 : s->X1;
    const double fy = s->Part == 1 ? s->Y2 : s->Y1;
    const PointF p = screenToImage(m, X, Y);
    mx = p.x;
    my = p.y;
    ClipSegmentToImage(X, Y, m, r, fx, fy, mx, my);
    const Point f = screenPixelOf(m, fx, fy);
    c.setPenMode(PenMode::Not);
    c.line(f.x, f.y, PrevX, PrevY);
    c.line(f.x, f.y, X, Y);
    c.setPenMode(PenMode::Copy);
  }
};

}  // namespace velmora::tools
