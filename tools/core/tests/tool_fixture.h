#pragma once
// A tool owner with a recording paint box, the unit view mapping and a 200 x 200 view, and
// mouse sequences in paint-box pixels.

#include <gtest/gtest.h>

#include <vector>

#include "tools/core/measure_tool.h"
#include "tools/core/recording_canvas.h"

namespace velmora::tools {

class ToolFixture : public testing::Test {
 protected:
  ToolFixture() {
    tool.Repaint = [this] { ++repaints; };
    frame.Columns = 200;
    frame.Rows = 200;
  }

  void down(int mode, Point p, MouseButton b = MouseButton::Left) {
    tool.StartShape(mode, canvas, b, p.x, p.y, map, view);
    last = p;
  }
  void move(int mode, Point p) {
    tool.TrackShape(mode, canvas, p.x, p.y, last.x, last.y, map, view);
    last = p;
  }
  void up(int mode, Point p, MouseButton b = MouseButton::Left) {
    tool.FinishShape(mode, canvas, b, p.x, p.y, map, view, frame);
  }
  // Press at a, move to b, release at b.
  void drag(int mode, Point a, Point b) {
    down(mode, a);
    move(mode, b);
    up(mode, b);
  }
  // Mode 3: press (hit test), moves with the button held, release (tidy).
  void select(Point p, bool shift = false) {
    tool.HitTestShapes(canvas, shift, p.x, p.y, map);
    last = p;
  }
  void editDrag(Point to) {
    tool.TrackMouse(canvas, true, to.x, to.y, last.x, last.y, map, view, frame.Columns, frame.Rows);
    last = to;
  }
  void editUp() { tool.EndEdit(frame); }

  // Keys of the tool's shapes in list order.
  template <class T>
  static std::vector<int> keys(const T& t) {
    std::vector<int> k;
    for (const auto& s : t.Shapes) k.push_back(s->ZKey);
    return k;
  }

  TMeasureTool tool;
  RecordingCanvas canvas;
  ViewMapping map{0.0, 0.0, 0, 0, 1.0};
  ViewRect view{0, 0, 200, 200};
  TGlbParam frame;
  Point last;
  int repaints = 0;
};

}  // namespace velmora::tools
