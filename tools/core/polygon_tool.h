#pragma once
// TPolygonTool (code 11): closed polygons placed one click at a time and ended by a double
// click; a selected polygon is reshaped by its vertices and moved by its edges.

#include "tools/core/shape_tool.h"

namespace velmora::tools {

class TPolygonTool : public ShapeTool<TPolygonTool, TPolygon, 11> {
 public:
  bool State = false;    // a polygon is under construction
  bool Closing = false;  // the double click ended it; the next left mouse-up completes it
  // Appends a vertex at `at` to the polygon under construction; the new vertex count.
  int AddVertex(PointF at);
  void BeginShape(int mode, ToolCanvas& c, MouseButton button, int X, int Y, const ViewMapping& m,
                  const ViewRect& r);
  void DragNewShape(int mode, ToolCanvas& c, int X, int Y, int PrevX, int PrevY,
                    const ViewMapping& m, const ViewRect& r);
  // The double click: ends the polygon under construction; false when there is none.
  bool EndByDoubleClick();
  // At the mouse-up after the double click: drops the vertex of its first press.
  bool EndShape(int mode, MouseButton button);
  void DeleteAll();
  void DrawAll(ToolCanvas& c, const ViewMapping& m, int key, Color lineColor, int lineWidth);

  // k (1..n) for vertex k, -1 on an edge, 0 elsewhere.
  int HitPart(TPolygon& s, int X, int Y, const ViewMapping& m);
  static int cursorFor(int) { return kCrSizeAll; }
  void drawOutline(ToolCanvas& c, const TPolygon& s, const ViewMapping& m);
  void DragHandle(ToolCanvas& c, int listIndex, int X, int Y, int PrevX, int PrevY,
                  const ViewMapping& m, const ViewRect& r);
};

}  // namespace velmora::tools
