#pragma once
// The box tools (rectangle, ellipse, text): two corners, eight handles, a drag from the start
// area with the moving corner clamped to the visible image.

#include "tools/core/shape_tool.h"
#include "tools/core/tool_geometry.h"

namespace velmora::tools {

// Parts 1 to 8: the handles in this order; 9 inside; 0 elsewhere.
int boxHitPart(const TBox& b, int X, int Y, const ViewMapping& m);
int boxCursorFor(int part);
// The eight handle points in part order.
void boxHandlePoints(const TBox& b, const ViewMapping& m, Point out[8]);
void drawBoxHandles(ToolCanvas& c, const TBox& b, const ViewMapping& m);
// The closed outline through the four corners.
void drawBoxOutline(ToolCanvas& c, const TBox& b, const ViewMapping& m);
// Moves the coordinates that handle `part` names to the mouse, clamped to the view.
void moveBoxHandle(TBox& b, int part, int X, int Y, const ViewMapping& m, const ViewRect& r);
// The three label lines, centred on the box.
void drawBoxLabels(ToolCanvas& c, const TBox& b, const ViewMapping& m, const std::string& area,
                   const std::string& mean, const std::string& stdDev);

template <class Derived, class Shape, int Code>
class BoxTool : public ShapeTool<Derived, Shape, Code> {
 public:
  bool State = false;  // a box is being dragged out

  void BeginShape(int mode, ToolCanvas&, MouseButton button, int X, int Y, const ViewMapping& m,
                  const ViewRect& r) {
    this->beginTwoPoint(State, mode, button, X, Y, m, r);
  }

  void DragNewShape(int mode, ToolCanvas& c, int X, int Y, int, int, const ViewMapping& m,
                    const ViewRect& r) {
    Shape* s = this->buildingShape();
    if (mode != Code || !State || s == nullptr) return;
    c.setPenMode(PenMode::Not);
    this->self().drawOutline(c, *s, m);
    const PointF p = screenToImage(m, X, Y);
    s->X2 = p.x;
    s->Y2 = p.y;
    ClampPointToImage(X, Y, m, r, s->X2, s->Y2);
    this->self().drawOutline(c, *s, m);
    c.setPenMode(PenMode::Copy);
  }

  // Ends the drag: false after dropping a box whose corners coincide; else orders the corners.
  bool EndShape(int mode, MouseButton button) {
    Shape* s = this->endTwoPoint(State, mode, button);
    if (s != nullptr) s->orderCorners();
    return s != nullptr;
  }

  void DeleteAll() {
    this->clearShapes();
    State = false;
  }

  int HitPart(Shape& s, int X, int Y, const ViewMapping& m) {
    s.Part = boxHitPart(s, X, Y, m);
    return s.Part;
  }
  static int cursorFor(int part) { return boxCursorFor(part); }
  void drawOutline(ToolCanvas& c, const Shape& s, const ViewMapping& m) { drawBoxOutline(c, s, m); }

  void DragHandle(ToolCanvas& c, int listIndex, int X, int Y, int, int, const ViewMapping& m,
                  const ViewRect& r) {
    Shape* s = this->at(listIndex);
    if (s == nullptr) return;
    this->Current = s;
    if (s->Part < 1 || s->Part > 8) return;
    c.setPenMode(PenMode::Not);
    this->self().drawOutline(c, *s, m);
    moveBoxHandle(*s, s->Part, X, Y, m, r);
    this->self().drawOutline(c, *s, m);
    c.setPenMode(PenMode::Copy);
  }
};

}  // namespace velmora::tools
