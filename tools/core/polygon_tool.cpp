/*
 * Builds, draws and reshapes closed polygons stored as parallel image-coordinate vectors Xs and
 * Ys. Left presses add vertices, and mouse moves drag the newest one with an inverted rubber band.
 * A double click sets Closing, so the next left mouse-up completes the polygon through EndShape. A
 * selected polygon is reshaped by DragHandle at the vertex that HitPart stored in Part.
 */
#include "tools/core/polygon_tool.h"

#include "tools/core/tool_geometry.h"

namespace velmora::tools {

// Returns 0 when no polygon is being built.
int TPolygonTool::AddVertex(PointF at) {
  TPolygon* s = buildingShape();
  if (s == nullptr) return 0;
  s->Xs.push_back(at.x);
  s->Ys.push_back(at.y);
  return s->count();
}

void TPolygonTool::BeginShape(int mode, ToolCanvas&, MouseButton button, int X, int Y,
                              const ViewMapping& m, const ViewRect& r) {
  if (mode != kCode || button != MouseButton::Left) return;
  const PointF p = screenToImage(m, X, Y);
  // A polygon starts only from a press inside the view and not while Closing. Together with
  // AddVertex below, its first press leaves two vertices at one point.
  if (!State) {
    if (!InViewRect(X, Y, r) || Closing) return;
    State = true;
    TPolygon& s = startBuilding();
    s.Xs.push_back(p.x);
    s.Ys.push_back(p.y);
  }
  // The vertex that follows the mouse from the next move on starts at the press point.
  AddVertex(p);
}

void TPolygonTool::DragNewShape(int mode, ToolCanvas& c, int X, int Y, int PrevX, int PrevY,
                                const ViewMapping& m, const ViewRect& r) {
  TPolygon* s = buildingShape();
  // The newest vertex is drawn from the one before it, so at least two vertices are needed.
  if (mode != kCode || !State || s == nullptr || s->count() < 2) return;
  const std::size_t last = s->Xs.size() - 1;
  const PointF p = screenToImage(m, X, Y);
  s->Xs[last] = p.x;
  s->Ys[last] = p.y;
  ClipSegmentToImage(X, Y, m, r, s->Xs[last - 1], s->Ys[last - 1], s->Xs[last], s->Ys[last]);
  const Point prev = screenPixelOf(m, s->Xs[last - 1], s->Ys[last - 1]);
  // The Not pen erases the previous rubber band by redrawing it, before the new one is drawn.
  c.setPenMode(PenMode::Not);
  c.line(prev.x, prev.y, PrevX, PrevY);
  c.line(prev.x, prev.y, X, Y);
  c.setPenMode(PenMode::Copy);
}

bool TPolygonTool::EndByDoubleClick() {
  if (!State || buildingShape() == nullptr) return false;
  State = false;
  Closing = true;
  return true;
}

bool TPolygonTool::EndShape(int mode, MouseButton button) {
  if (mode != kCode || button != MouseButton::Left || !Closing) return false;
  Closing = false;
  TPolygon* s = buildingShape();
  if (s == nullptr) return false;
  // A single vertex is kept rather than leaving an empty polygon.
  if (s->count() > 1) {
    s->Xs.pop_back();
    s->Ys.pop_back();
  }
  return true;
}

void TPolygonTool::DeleteAll() {
  clearShapes();
  State = false;
  Closing = false;
}

void TPolygonTool::drawOutline(ToolCanvas& c, const TPolygon& s, const ViewMapping& m) {
  if (s.Xs.empty()) return;
  std::vector<Point> pts;
  pts.reserve(s.Xs.size() + 1);
  for (std::size_t i = 0; i < s.Xs.size(); ++i) pts.push_back(screenPixelOf(m, s.Xs[i], s.Ys[i]));
  // Repeating the first point closes the outline.
  pts.push_back(pts.front());
  c.polyline(pts);
}

void TPolygonTool::DrawAll(ToolCanvas& c, const ViewMapping& m, int key, Color lineColor,
                           int lineWidth) {
  for (auto& p : Shapes) {
    TPolygon& s = *p;
    // DrawAll is called once per z key, so only shapes with that key are drawn now.
    if (s.ZKey != key) continue;
    const int width = beginShapeDraw(c, lineColor, lineWidth);
    drawOutline(c, s, m);
    if (s.Selected) {
      handlePen(c);
      for (std::size_t i = 0; i < s.Xs.size(); ++i)
        drawHandle(c, screenPixelOf(m, s.Xs[i], s.Ys[i]));
    }
    c.setPenWidth(width);
    c.setBrushStyle(BrushStyle::Solid);
  }
}

int TPolygonTool::HitPart(TPolygon& s, int X, int Y, const ViewMapping& m) {
  const int n = s.count();
  int vertex = 0;
  int edge = 0;
  for (int i = 0; i < n; ++i) {
    // For n = 3 the edges are 0-1, 1-2 and 2-0.
    const int j = i + 1 < n ? i + 1 : 0;  // the last edge closes the polygon
    const int r = HitTestSegment(X, Y, s.Xs[i], s.Ys[i], s.Xs[j], s.Ys[j], m);
    if (r == 1) vertex = i + 1;
    if (r == 3) edge = -1;
  }
  // A vertex hit wins over an edge hit; among vertices, the last one found is kept.
  s.Part = vertex != 0 ? vertex : edge;
  return s.Part;
}

void TPolygonTool::DragHandle(ToolCanvas& c, int listIndex, int X, int Y, int PrevX, int PrevY,
                              const ViewMapping& m, const ViewRect& r) {
  TPolygon* s = at(listIndex);
  if (s == nullptr) return;
  Current = s;
  const int n = s->count();
  const int k = s->Part;
  if (k < 1 || k > n) return;
  const std::size_t v = static_cast<std::size_t>(k - 1);
  // Neighbours wrap: for n = 4 and Part 1, v is 0, prev is 3 and next is 1.
  const std::size_t prev = v == 0 ? static_cast<std::size_t>(n - 1) : v - 1;
  const std::size_t next = v + 1 == static_cast<std::size_t>(n) ? 0 : v + 1;
  const PointF p = screenToImage(m, X, Y);
  s->Xs[v] = p.x;
  s->Ys[v] = p.y;
  const Point a = screenPixelOf(m, s->Xs[prev], s->Ys[prev]);
  const Point b = screenPixelOf(m, s->Xs[next], s->Ys[next]);
  c.setPenMode(PenMode::Not);
  // Redrawing the two old edges through the previous mouse point in Not mode erases them.
  c.polyline({a, {PrevX, PrevY}, b});
  // A polygon of one vertex has no neighbour to clip against: the vertex is clamped instead.
  if (n > 1)
    ClipSegmentToImage(X, Y, m, r, s->Xs[next], s->Ys[next], s->Xs[v], s->Ys[v]);
  else
    ClampPointToImage(X, Y, m, r, s->Xs[v], s->Ys[v]);
  c.polyline({a, {X, Y}, b});
  c.setPenMode(PenMode::Copy);
}

}  // namespace velmora::tools
