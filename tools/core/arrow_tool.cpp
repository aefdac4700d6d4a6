/*
 * Draws arrows as lines whose head sits at the first point: DrawAll hands each shape of the given
 * z-key to the shared line drawing with the head switched on, which calls DrawArrowHead, and that
 * takes its two barb ends from barbEnds.
 */
#include "tools/core/arrow_tool.h"

#include <cmath>
#include <numbers>

#include "tools/core/line_tool.h"

namespace velmora::tools {

namespace {
// cos below this counts as a straight angle (fifteen nines).
constexpr double kStraightCos = -0.999999999999999;
}  // namespace

void TArrowTool::DrawAll(ToolCanvas& c, const ViewMapping& m, int key, Color lineColor,
                         int lineWidth) {
  for (auto& p : Shapes)
    if (p->ZKey == key) drawLineShape(c, *p, m, lineColor, lineWidth, true);
}

// Example: P1 (0,0) and P2 (0,10) give a2 100, c2 10100, cos 0 and theta pi/2, which points down
// the screen.
std::pair<Point, Point> TArrowTool::barbEnds(const TLine& s, const ViewMapping& m, int lineWidth) {
  // Direction of P2 from P1 by the law of cosines against a point 100 pixels to the right.
  const double a2 = (s.X2 - s.X1) * (s.X2 - s.X1) + (s.Y2 - s.Y1) * (s.Y2 - s.Y1);
  const double b2 = 10000.0;
  const double c2 = (s.X2 - s.X1 - 100) * (s.X2 - s.X1 - 100) + (s.Y2 - s.Y1) * (s.Y2 - s.Y1);
  double theta = 0.0;
  if (a2 > 0) {
    double cosv = (a2 + b2 - c2) / (2 * std::sqrt(a2) * std::sqrt(b2));
    if (cosv > 1) cosv = 1;
    theta = cosv < kStraightCos ? std::numbers::pi : std::acos(cosv);
  }
  // acos only covers 0 to pi, so a P2 above P1 mirrors the angle into the range pi to 2 pi.
  if (s.Y1 > s.Y2) theta = 2 * std::numbers::pi - theta;
  // Barb length is in screen pixels and does not grow with the zoom.
  const double len = lineWidth + 15;
  const PointF p1 = imageToScreen(m, s.X1, s.Y1);
  auto end = [&](double alpha) {
    return Point{truncToInt(p1.x + len * std::cos(alpha)),
                 truncToInt(p1.y + len * std::sin(alpha))};
  };
  return {end(theta + 0.1 * std::numbers::pi), end(theta - 0.1 * std::numbers::pi)};
}

void TArrowTool::DrawArrowHead(ToolCanvas& c, const TLine& s, const ViewMapping& m, int lineWidth) {
  const PointF p1 = imageToScreen(m, s.X1, s.Y1);
  const Point tip{truncToInt(p1.x), truncToInt(p1.y)};
  const auto [b1, b2] = barbEnds(s, m, lineWidth);
  c.line(tip.x, tip.y, b1.x, b1.y);
  c.line(tip.x, tip.y, b2.x, b2.y);
}

}  // namespace velmora::tools
