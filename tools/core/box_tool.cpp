/*
 * Geometry shared by the rectangle, ellipse and text tools, each held as two image-space corners.
 * boxHitPart turns a mouse point into a part number, boxCursorFor maps that part to a cursor,
 * boxHandlePoints and drawBoxHandles place the eight handles in part order, and moveBoxHandle
 * moves the coordinates that a dragged part names. Corners may be unordered while dragging;
 * orderCorners puts X1, Y1 at the top left afterwards.
 */
#include "tools/core/box_tool.h"

#include <cstdint>
#include <utility>

namespace velmora::tools {

void TBox::orderCorners() {
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
}

int boxHitPart(const TBox& b, int X, int Y, const ViewMapping& m) {
  const double xm = b.X1 + (b.X2 - b.X1) / 2;
  const double ym = b.Y1 + (b.Y2 - b.Y1) / 2;
  // Each handle line decides only by its ends; "on the segment" decides nothing.
  struct Rule {
    double x1, y1, x2, y2;
    int first, second;
  };
  // Top edge, bottom edge, horizontal midline, vertical midline: the ends of these lines are the
  // corners and side middles, so parts 1 to 4 are corners and 5 to 8 side middles. An earlier rule
  // wins where handles overlap.
  const Rule rules[] = {{b.X1, b.Y1, b.X2, b.Y1, 1, 2},
                        {b.X1, b.Y2, b.X2, b.Y2, 3, 4},
                        {b.X1, ym, b.X2, ym, 5, 6},
                        {xm, b.Y1, xm, b.Y2, 7, 8}};
  for (const Rule& r : rules) {
    const int hit = HitTestSegment(X, Y, r.x1, r.y1, r.x2, r.y2, m);
    if (hit == 1) return r.first;
    if (hit == 2) return r.second;
  }
  // A point on a handle line but away from its ends falls through to here and counts as inside or
  // outside.
  return PointInImageRect(X, Y, b.X1, b.Y1, b.X2, b.Y2, m) ? 9 : 0;
}

// With ordered corners, 1 and 4 are the top-left and bottom-right corners, and 2 and 3 lie on the
// other diagonal.
int boxCursorFor(int part) {
  switch (part) {
    case 1:
    case 4:
      return kCrSizeNWSE;
    case 2:
    case 3:
      return kCrSizeNESW;
    case 5:
    case 6:
      return kCrSizeWE;
    case 7:
    case 8:
      return kCrSizeNS;
    case 9:
      return kCrSizeAll;
    default:
      return kCrDefault;
  }
}

void boxHandlePoints(const TBox& b, const ViewMapping& m, Point out[8]) {
  const Point p1 = screenPixelOf(m, b.X1, b.Y1);
  const Point p2 = screenPixelOf(m, b.X2, b.Y2);
  // Side midpoints come from the exact image midpoint, not from the rounded corner pixels.
  const int xm = truncToInt(((b.X2 - b.X1) * 0.5 + b.X1 - m.OriginX) * m.Zoom + m.ViewLeft);
  const int ym = truncToInt(((b.Y2 - b.Y1) * 0.5 + b.Y1 - m.OriginY) * m.Zoom + m.ViewTop);
  out[0] = {p1.x, p1.y};
  out[1] = {p2.x, p1.y};
  out[2] = {p1.x, p2.y};
  out[3] = {p2.x, p2.y};
  out[4] = {p1.x, ym};
  out[5] = {p2.x, ym};
  out[6] = {xm, p1.y};
  out[7] = {xm, p2.y};
}

void drawBoxHandles(ToolCanvas& c, const TBox& b, const ViewMapping& m) {
  Point h[8];
  boxHandlePoints(b, m, h);
  handlePen(c);
  for (const Point& p : h) drawHandle(c, p);
}

void drawBoxOutline(ToolCanvas& c, const TBox& b, const ViewMapping& m) {
  const Point p1 = screenPixelOf(m, b.X1, b.Y1);
  const Point p2 = screenPixelOf(m, b.X2, b.Y2);
  c.polyline({{p1.x, p1.y}, {p1.x, p2.y}, {p2.x, p2.y}, {p2.x, p1.y}, {p1.x, p1.y}});
}

void moveBoxHandle(TBox& b, int part, int X, int Y, const ViewMapping& m, const ViewRect& r) {
  const PointF p = screenToImage(m, X, Y);
  double ignored = 0.0;
  switch (part) {
    case 1:
      b.X1 = p.x, b.Y1 = p.y;
      ClampPointToImage(X, Y, m, r, b.X1, b.Y1);
      break;
    case 2:
      b.X2 = p.x, b.Y1 = p.y;
      ClampPointToImage(X, Y, m, r, b.X2, b.Y1);
      break;
    case 3:
      b.X1 = p.x, b.Y2 = p.y;
      ClampPointToImage(X, Y, m, r, b.X1, b.Y2);
      break;
    case 4:
      b.X2 = p.x, b.Y2 = p.y;
      ClampPointToImage(X, Y, m, r, b.X2, b.Y2);
      break;
    case 5:
      b.X1 = p.x;
      // A side handle changes only one coordinate: the other clamped value goes to a scratch
      // variable.
      ClampPointToImage(X, r.ViewTop, m, r, b.X1, ignored);
      break;
    case 6:
      b.X2 = p.x;
      ClampPointToImage(X, r.ViewTop, m, r, b.X2, ignored);
      break;
    case 7:
      b.Y1 = p.y;
      ClampPointToImage(r.ViewLeft, Y, m, r, ignored, b.Y1);
      break;
    case 8:
      b.Y2 = p.y;
      ClampPointToImage(r.ViewLeft, Y, m, r, ignored, b.Y2);
      break;
    // Parts 0 and 9 leave the box unchanged.
    default:
      break;
  }
}

void drawBoxLabels(ToolCanvas& c, const TBox& b, const ViewMapping& m, const std::string& area,
                   const std::string& mean, const std::string& stdDev) {
  const int tw = c.textWidth(area);
  const int th = c.textHeight(area);
  const std::int64_t bw = truncToInt((b.X2 - b.X1) * m.Zoom);
  const std::int64_t bh = truncToInt((b.Y2 - b.Y1) * m.Zoom);
  const int x0 = screenPixelOf(m, b.X1, b.Y1).x + static_cast<int>((bw - tw) / 2);
  // Centres the three-line block: for a box 100 pixels tall and text 12 high, the lines start 32,
  // 44 and 56 below the top, so the block spans 32 to 68 around the middle at 50.
  const int y0 = truncToInt((b.Y1 - m.OriginY) * m.Zoom) + m.ViewTop + static_cast<int>(bh / 2) -
                 truncToInt(th * 1.5);
  c.textOut(x0, y0, area);
  c.textOut(x0, y0 + th, mean);
  c.textOut(x0, y0 + 2 * th, stdDev);
}

}  // namespace velmora::tools
