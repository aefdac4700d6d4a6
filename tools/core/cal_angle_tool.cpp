/*
 * Builds, draws and edits angle measurements. A new angle advances through Clicks: BeginShape
 * starts it at a first click inside the start area, DragNewShape rubber-bands P2 and then P3 with
 * an inverting pen, the third click fixes P3, and EndShape accepts the angle only at Clicks 3.
 * ComputeAngle runs on every draw, so the label follows edits and calibration changes. HitPart
 * stores a part that TMeasureTool uses to choose between dragging a point with DragHandle and
 * moving the shape.
 */
#include "tools/core/cal_angle_tool.h"

#include <cmath>
#include <numbers>

#include "tools/core/tool_geometry.h"
#include "tools/core/tool_labels.h"

namespace velmora::tools {

namespace {
constexpr double kStraightCos = -0.999999999999999;
}  // namespace

void TCalAngleTool::BeginShape(int mode, ToolCanvas& c, MouseButton button, int X, int Y,
                               const ViewMapping& m, const ViewRect& r) {
  if (mode != kCode || button != MouseButton::Left) return;
  TCalAngle* s = buildingShape();
  const PointF p = screenToImage(m, X, Y);
  // When no shape is under construction, the sequence restarts as if this were the first click.
  if (Clicks == 0 || s == nullptr) {
    if (!InStartArea(X, Y, r)) return;
    TCalAngle& n = startBuilding();
    // All three points start at the click, so both legs have zero length until the mouse moves.
    n.X1 = n.X2 = n.X3 = p.x;
    n.Y1 = n.Y2 = n.Y3 = p.y;
    Clicks = 1;
  } else if (Clicks == 1) {
    Clicks = 2;
    // P3 starts at P2 until the mouse moves; the first leg stays visible under the next erase.
    s->X3 = s->X2;
    s->Y3 = s->Y2;
    const Point s1 = screenPixelOf(m, s->X1, s->Y1);
    const Point s2 = screenPixelOf(m, s->X2, s->Y2);
    c.setPenMode(PenMode::Not);
    c.line(s1.x, s1.y, s2.x, s2.y);
    c.setPenMode(PenMode::Copy);
  } else if (Clicks == 2) {
    // The third click fixes P3 at the click point, kept on the visible image.
    s->X3 = p.x;
    s->Y3 = p.y;
    ClipSegmentToImage(X, Y, m, r, s->X1, s->Y1, s->X3, s->Y3);
    Clicks = 3;
  }
}

void TCalAngleTool::DragNewShape(int mode, ToolCanvas& c, int X, int Y, int PrevX, int PrevY,
                                 const ViewMapping& m, const ViewRect& r) {
  TCalAngle* s = buildingShape();
  if (mode != kCode || s == nullptr || (Clicks != 1 && Clicks != 2)) return;
  // At Clicks 1 the end of the first leg follows the mouse; at Clicks 2 the end of the second leg
  // does.
  double& fx = Clicks == 1 ? s->X2 : s->X3;
  double& fy = Clicks == 1 ? s->Y2 : s->Y3;
  const PointF p = screenToImage(m, X, Y);
  fx = p.x;
  fy = p.y;
  ClipSegmentToImage(X, Y, m, r, s->X1, s->Y1, fx, fy);
  const Point s1 = screenPixelOf(m, s->X1, s->Y1);
  c.setPenMode(PenMode::Not);
  // The line is drawn twice with the Not pen: the first pass erases the rubber leg at the previous
  // mouse position, the second draws it at the new one.
  c.line(s1.x, s1.y, PrevX, PrevY);
  c.line(s1.x, s1.y, X, Y);
  c.setPenMode(PenMode::Copy);
}

bool TCalAngleTool::EndShape(int mode, MouseButton button) {
  if (mode != kCode || button != MouseButton::Left || Clicks != 3) return false;
  Clicks = 0;
  TCalAngle* s = buildingShape();
  if (s == nullptr) return false;
  // A leg collapsed onto the vertex leaves the angle undefined, so the shape is dropped; Clicks is
  // already 0, so the next click starts afresh.
  if ((s->X2 == s->X1 && s->Y2 == s->Y1) || (s->X3 == s->X1 && s->Y3 == s->Y1)) {
    dropBuilding();
    return false;
  }
  return true;
}

void TCalAngleTool::DeleteAll() {
  clearShapes();
  Clicks = 0;
}

void TCalAngleTool::ComputeAngle(TCalAngle& s, const Calibration& cal) {
  // Column distances scale by the pixel width, row distances by its height.
  const double sx = cal.Calibrated ? cal.Spacing2 : 1.0;
  const double sy = cal.Calibrated ? cal.Spacing1 : 1.0;
  auto squared = [&](double dx, double dy) {
    return (dx * sx) * (dx * sx) + (dy * sy) * (dy * sy);
  };
  // Example: P1 (0,0), P2 (10,0) and P3 (10,10) give 45 degrees uncalibrated. With Spacing2 1 and
  // Spacing1 2 the second leg becomes (10,20), so a2 is 100, b2 500, c2 400, cos 0.447 and the
  // angle 63.43 degrees.
  const double a2 = squared(s.X2 - s.X1, s.Y2 - s.Y1);
  const double b2 = squared(s.X3 - s.X1, s.Y3 - s.Y1);
  const double c2 = squared(s.X2 - s.X3, s.Y2 - s.Y3);
  if (a2 <= 0 || b2 <= 0) return;  // a leg of zero length: keep the previous value
  double cosv = (a2 + b2 - c2) / (2 * std::sqrt(a2) * std::sqrt(b2));
  // Extreme coordinates can make the quotient NaN or infinite; the old value is kept instead of
  // passing that to acos.
  if (!std::isfinite(cosv)) return;
  if (cosv > 1) cosv = 1;
  // Cosines within about 1e-15 of -1 read as exactly 180 rather than relying on acos at the edge
  // of its domain.
  s.Angle = cosv < kStraightCos ? 180.0 : std::acos(cosv) * 180.0 / std::numbers::pi;
}

std::string TCalAngleTool::labelOf(const TCalAngle& s) { return formatFixed2(s.Angle) + "\u00B0"; }

void TCalAngleTool::DrawAll(ToolCanvas& c, const ViewMapping& m, int key, Color lineColor,
                            int lineWidth, const Calibration& cal) {
  for (auto& p : Shapes) {
    TCalAngle& s = *p;
    if (s.ZKey != key) continue;
    // beginShapeDraw returns the width that is restored after the handles, which use their own
    // pen.
    const int width = beginShapeDraw(c, lineColor, lineWidth);
    const Point s1 = screenPixelOf(m, s.X1, s.Y1);
    const Point s2 = screenPixelOf(m, s.X2, s.Y2);
    const Point s3 = screenPixelOf(m, s.X3, s.Y3);
    c.line(s1.x, s1.y, s2.x, s2.y);
    c.line(s1.x, s1.y, s3.x, s3.y);
    if (s.Selected) {
      handlePen(c);
      drawHandle(c, s1);
      drawHandle(c, s2);
      drawHandle(c, s3);
    }
    c.setPenWidth(width);
    // With the clear brush the text is drawn without filling its background.
    c.setBrushStyle(BrushStyle::Clear);
    ComputeAngle(s, cal);
    c.textOut(s1.x + 8, s1.y, labelOf(s));
    c.setBrushStyle(BrushStyle::Solid);
  }
}

int TCalAngleTool::HitPart(TCalAngle& s, int X, int Y, const ViewMapping& m) {
  s.Part = 0;
  int r = HitTestSegment(X, Y, s.X1, s.Y1, s.X2, s.Y2, m);
  if (r != 0) {
    // On the first leg, an end hit on P1 gives 1, an end hit on P2 gives 2 and any other hit on
    // the leg gives 4; the second leg gives 1, 3 or 5. The first leg is tested first, so it wins
    // where the legs meet.
    s.Part = r == 1 ? 1 : r == 2 ? 2 : 4;
  } else {
    r = HitTestSegment(X, Y, s.X1, s.Y1, s.X3, s.Y3, m);
    if (r != 0) s.Part = r == 1 ? 1 : r == 2 ? 3 : 5;
  }
  return s.Part;
}

void TCalAngleTool::drawOutline(ToolCanvas& c, const TCalAngle& s, const ViewMapping& m) {
  const Point s1 = screenPixelOf(m, s.X1, s.Y1);
  const Point s2 = screenPixelOf(m, s.X2, s.Y2);
  const Point s3 = screenPixelOf(m, s.X3, s.Y3);
  c.polyline({s2, s1, s3});
}

void TCalAngleTool::DragHandle(ToolCanvas& c, int listIndex, int X, int Y, int PrevX, int PrevY,
                               const ViewMapping& m, const ViewRect& r) {
  TCalAngle* s = at(listIndex);
  if (s == nullptr) return;
  Current = s;
  // Parts 4 and 5 are whole-leg hits; TMeasureTool moves the shape for those instead of calling
  // this.
  if (s->Part < 1 || s->Part > 3) return;
  const PointF p = screenToImage(m, X, Y);
  c.setPenMode(PenMode::Not);
  if (s->Part == 1) {
    s->X1 = p.x;
    s->Y1 = p.y;
    // The moved vertex is clipped against P2 only, and both legs are redrawn because both end at
    // the vertex.
    ClipSegmentToImage(X, Y, m, r, s->X2, s->Y2, s->X1, s->Y1);
    const Point s2 = screenPixelOf(m, s->X2, s->Y2);
    const Point s3 = screenPixelOf(m, s->X3, s->Y3);
    c.line(s2.x, s2.y, PrevX, PrevY);
    c.line(s2.x, s2.y, X, Y);
    c.line(s3.x, s3.y, PrevX, PrevY);
    c.line(s3.x, s3.y, X, Y);
  } else {
    double& mx = s->Part == 2 ? s->X2 : s->X3;
    double& my = s->Part == 2 ? s->Y2 : s->Y3;
    mx = p.x;
    my = p.y;
    ClipSegmentToImage(X, Y, m, r, s->X1, s->Y1, mx, my);
    const Point s1 = screenPixelOf(m, s->X1, s->Y1);
    c.line(s1.x, s1.y, PrevX, PrevY);
    c.line(s1.x, s1.y, X, Y);
  }
  c.setPenMode(PenMode::Copy);
}

}  // namespace velmora::tools
