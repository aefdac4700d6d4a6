#pragma once
// What the eight tools have in common: the owned shape list (newest first), the shape last acted
// on, key shifts, selection, hit and hover walks, moving, bounds and the five transforms. Each
// tool supplies HitPart, cursorFor and drawOutline.

#include <algorithm>
#include <memory>
#include <type_traits>
#include <vector>

#include "tools/core/glb_param.h"
#include "tools/core/shapes.h"
#include "tools/core/tool_canvas.h"
#include "tools/core/tool_geometry.h"
#include "tools/core/view_mapping.h"

namespace velmora::tools {

enum class MouseButton { Left, Right, Middle, Other };

// A square of 3 pixels each side of a handle point.
inline void drawHandle(ToolCanvas& c, Point p) {
  c.rectangle({p.x - 3, p.y - 3, p.x + 3, p.y + 3});
}
// Pen width 1, pen blue, brush white: how every selected shape draws its handles.
inline void handlePen(ToolCanvas& c) {
  c.setPenWidth(1);
  c.setBrushColor(kClWhite);
  c.setPenColor(kClBlue);
}

// Start of every shape's drawing: pen and brush in the line colour, the line width; returns
// the pen width found on entry, which the shape gives back at its end.
inline int beginShapeDraw(ToolCanvas& c, Color lineColor, int lineWidth) {
  c.setPenColor(lineColor);
  c.setBrushColor(lineColor);
  const int width = c.penWidth();
  c.setPenWidth(lineWidth);
  return width;
}

template <class Derived, class Shape, int Code>
class ShapeTool {
 public:
  static constexpr int kCode = Code;

  // Completed shapes, owned; index 0 is the shape inserted last.
  std::vector<std::unique_ptr<Shape>> Shapes;
  // The shape under construction while drawing, else the shape last acted on (may be null).
  Shape* Current = nullptr;

  int count() const { return static_cast<int>(Shapes.size()); }
  Shape* at(int index) const {
    return index >= 0 && index < count() ? Shapes[static_cast<std::size_t>(index)].get() : nullptr;
  }
  int indexOf(const Shape* s) const {
    for (int i = 0; i < count(); ++i)
      if (Shapes[static_cast<std::size_t>(i)].get() == s) return i;
    return -1;
  }
  // The shape under construction leaves the tool for the owner's list (front).
  void insertBuilding() {
    if (!building_) return;
    Current = building_.get();
    Shapes.insert(Shapes.begin(), std::move(building_));
  }
  const Shape* building() const { return building_.get(); }

  // Frees every selected shape; the largest key removed, -1 when none.
  int DeleteSelected() {
    int largest = -1;
    std::erase_if(Shapes, [&](const std::unique_ptr<Shape>& s) {
      if (!s->Selected) return false;
      largest = std::max(largest, static_cast<int>(s->ZKey));
      if (Current == s.get()) Current = nullptr;
      return true;
    });
    if (Current != nullptr && building_.get() != Current && indexOf(Current) < 0) Current = nullptr;
    return largest;
  }
  void ShiftKeys(int k, bool atOrBelow) {
    for (auto& s : Shapes)
      if (atOrBelow ? s->ZKey <= k : s->ZKey >= k) ++s->ZKey;
  }
  void UnshiftKeys(int k) {
    for (auto& s : Shapes)
      if (s->ZKey >= k) --s->ZKey;
  }
  void setAllSelected(bool selected) {
    for (auto& s : Shapes) s->Selected = selected;
  }
  template <class F>
  void forEachShape(F&& f) {
    for (auto& s : Shapes) f(*s);
  }

  // Walks the shapes of key `key` in list order; the first with a non-zero part is the hit.
  bool HitTest(int X, int Y, const ViewMapping& m, int key, int& toolCode, int& listIndex,
               int& part) {
    for (int i = 0; i < count(); ++i) {
      Shape& s = *Shapes[static_cast<std::size_t>(i)];
      if (s.ZKey != key) continue;
      part = self().HitPart(s, X, Y, m);
      if (part != 0) {
        toolCode = Code;
        listIndex = i;
        return true;
      }
    }
    return false;
  }
  // Only selected shapes of the key show a hover cursor.
  bool HoverCursor(int X, int Y, const ViewMapping& m, int key, int& cursor) {
    for (auto& p : Shapes) {
      Shape& s = *p;
      if (!s.Selected || s.ZKey != key) continue;
      const int part = self().HitPart(s, X, Y, m);
      if (part != 0) {
        cursor = Derived::cursorFor(part);
        return true;
      }
      cursor = kCrDefault;
    }
    return false;
  }
  void MoveBy(ToolCanvas& c, const ViewMapping& m, double dx, double dy) {
    for (auto& p : Shapes) {
      Shape& s = *p;
      if (!s.Selected) continue;
      c.setPenMode(PenMode::Not);
      self().drawOutline(c, s, m);
      s.forEachPoint([&](double& x, double& y) {
        x += dx;
        y += dy;
      });
      self().drawOutline(c, s, m);
      c.setPenMode(PenMode::Copy);
      Current = &s;
    }
  }
  void SelectionBounds(double& minX, double& minY, double& maxX, double& maxY) {
    for (auto& p : Shapes) {
      if (!p->Selected) continue;
      p->forEachPoint([&](double& x, double& y) {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
      });
    }
  }

  void RotateCW90(const TGlbParam& g) {
    mapPoints([H = double(g.Rows)](double x, double y) { return PointF{H - y, x}; });
  }
  void RotateCCW90(const TGlbParam& g) {
    mapPoints([W = double(g.Columns)](double x, double y) { return PointF{y, W - x}; });
  }
  void Rotate180(const TGlbParam& g) {
    mapPoints([W = double(g.Columns), H = double(g.Rows)](double x, double y) {
      return PointF{W - x, H - y};
    });
  }
  void FlipHorz(const TGlbParam& g) {
    mapPoints([W = double(g.Columns)](double x, double y) { return PointF{W - x, y}; });
  }
  void FlipVert(const TGlbParam& g) {
    mapPoints([H = double(g.Rows)](double x, double y) { return PointF{x, H - y}; });
  }

 protected:
  Derived& self() { return static_cast<Derived&>(*this); }
  void clearShapes() {
    Shapes.clear();
    building_.reset();
    Current = nullptr;
  }
  Shape& startBuilding() {
    building_ = std::make_unique<Shape>();
    Current = building_.get();
    return *building_;
  }
  void dropBuilding() {
    if (Current == building_.get()) Current = nullptr;
    building_.reset();
  }
  Shape* buildingShape() { return building_.get(); }

  // Two-point shapes (segments and boxes): a left press of this tool's mode in the start area
  // begins one with both points at the press.
  void beginTwoPoint(bool& state, int mode, MouseButton button, int X, int Y, const ViewMapping& m,
                     const ViewRect& r) {
    if (mode != Code || button != MouseButton::Left) return;
    state = InStartArea(X, Y, r);
    if (!state) return;
    Shape& s = startBuilding();
    const PointF p = screenToImage(m, X, Y);
    s.X1 = s.X2 = p.x;
    s.Y1 = s.Y2 = p.y;
  }
  // The left release ends drawing; null after dropping a shape whose points coincide.
  Shape* endTwoPoint(bool& state, int mode, MouseButton button) {
    if (mode != Code || button != MouseButton::Left || !state) return nullptr;
    state = false;
    Shape* s = buildingShape();
    if (s != nullptr && s->X1 == s->X2 && s->Y1 == s->Y2) {
      dropBuilding();
      return nullptr;
    }
    return s;
  }

  template <class F>
  void mapPoints(F&& f) {
    for (auto& p : Shapes) {
      p->forEachPoint([&](double& x, double& y) {
        const PointF n = f(x, y);
        x = n.x;
        y = n.y;
      });
      if constexpr (std::is_base_of_v<TBox, Shape>) p->orderCorners();
    }
  }

  std::unique_ptr<Shape> building_;
};

}  // namespace velmora::tools
