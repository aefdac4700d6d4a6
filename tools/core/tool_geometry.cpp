/*
 * Pixel rounding plus the hit and clip tests the tools share, all in paint-box pixels.
 * HitTestSegment tries the two 7 x 7 end boxes first, then a vertical, horizontal or slanted band
 * chosen from the ends' truncated columns and rows. onSlanted builds the slanted band from the end
 * boxes. ClipSegmentToImage and ClampPointToImage pull a dragged point outside the view back in,
 * the first along the line from a fixed point, the second per axis.
 */
#include "tools/core/tool_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::tools {

int truncToInt(double value) {
  // NaN is checked first because clamping keeps it NaN and the cast would then be undefined. Other
  // values saturate, so 3e9 gives INT_MAX.
  if (std::isnan(value)) return 0;
  constexpr double kLow = std::numeric_limits<int>::min();
  constexpr double kHigh = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(std::trunc(value), kLow, kHigh));
}

Point screenPixelOf(const ViewMapping& m, double x, double y) {
  const PointF s = imageToScreen(m, x, y);
  return {truncToInt(s.x), truncToInt(s.y)};
}

bool PointInImageRect(int X, int Y, double x1, double y1, double x2, double y2,
                      const ViewMapping& m) {
  const PointF s1 = imageToScreen(m, x1, y1);
  const PointF s2 = imageToScreen(m, x2, y2);
  return s1.x - 1 <= X && X <= s2.x + 1 && s1.y - 1 <= Y && Y <= s2.y + 1;
}

namespace {

bool nearPoint(int X, int Y, const PointF& s) {
  return s.x - 3 <= X && X <= s.x + 3 && s.y - 3 <= Y && Y <= s.y + 3;
}

// y of the line through (xa, ya) and (xb, yb) at X; false for a vertical border, which has no
// defined y (it can come from truncating edges left of or above the paint box).
bool borderY(double xa, double ya, double xb, double yb, double X, double& y) {
  if (xa == xb) return false;
  y = ya - (xa - X) / (xa - xb) * (ya - yb);
  return true;
}

struct EndBox {
  int lx, rx, ty, by;
};

EndBox endBoxOf(const PointF& s) {
  return {truncToInt(s.x - 3), truncToInt(s.x + 3), truncToInt(s.y - 3), truncToInt(s.y + 3)};
}

// The band joins the end boxes of a (the end with the smaller column) and b. When it falls to the
// right, its corners are A's bottom-left and top-right and B's top-right and bottom-left. When it
// rises, they are the top-left and bottom-right of both A and B. Example (10, 10)-(50, 50): the
// boxes are 7..13 and 47..53, and at X 33 upper is 27 and lower is 39, so (33, 27) hits and (34,
// 26) misses.
bool onSlanted(int X, int Y, const PointF& s1, const PointF& s2, int cx1, int cx2) {
  const PointF& a = cx1 < cx2 ? s1 : s2;
  const PointF& b = cx1 < cx2 ? s2 : s1;
  const EndBox A = endBoxOf(a);
  const EndBox B = endBoxOf(b);
  double upper = 0.0;
  double lower = 0.0;
  bool ok = false;
  if (A.ty < B.ty) {  // falls to the right
    ok = X < A.rx ? borderY(A.lx, A.by, A.rx, A.ty, X, upper)
                  : borderY(A.rx, A.ty, B.rx, B.ty, X, upper);
    ok = ok && (X < B.lx ? borderY(A.lx, A.by, B.lx, B.by, X, lower)
                         : borderY(B.lx, B.by, B.rx, B.ty, X, lower));
  } else {  // rises to the right
    ok = X < B.lx ? borderY(A.lx, A.ty, B.lx, B.ty, X, upper)
                  : borderY(B.lx, B.ty, B.rx, B.by, X, upper);
    ok = ok && (X < A.rx ? borderY(A.lx, A.ty, A.rx, A.by, X, lower)
                         : borderY(A.rx, A.by, B.rx, B.by, X, lower));
  }
  // A vertical border leaves ok false, which counts as a miss. Past an end the borders cross: in
  // the example at X 60 upper is 54 and lower is 40, so no Y passes.
  return ok && Y >= upper && Y <= lower;
}

}  // namespace

int HitTestSegment(int X, int Y, double x1, double y1, double x2, double y2, const ViewMapping& m) {
  const PointF s1 = imageToScreen(m, x1, y1);
  const PointF s2 = imageToScreen(m, x2, y2);
  // Ends take priority over the band, and the first end takes priority over the second when both
  // are near.
  if (nearPoint(X, Y, s1)) return 1;
  if (nearPoint(X, Y, s2)) return 2;
  // Ends less than one screen pixel apart in x, such as 10.2 and 10.8 at zoom 1, take the vertical
  // test.
  const int cx1 = truncToInt(m.Zoom * (x1 - m.OriginX));
  const int cx2 = truncToInt(m.Zoom * (x2 - m.OriginX));
  const int ry1 = truncToInt(m.Zoom * (y1 - m.OriginY));
  const int ry2 = truncToInt(m.Zoom * (y2 - m.OriginY));
  bool on = false;
  if (cx1 == cx2) {
    on = s1.x - 3 <= X && X <= s1.x + 3 &&
         (ry2 > ry1 ? (s1.y <= Y && Y <= s2.y) : (s2.y <= Y && Y <= s1.y));
  } else if (ry1 == ry2) {
    on = s1.y - 3 <= Y && Y <= s1.y + 3 &&
         (cx2 > cx1 ? (s1.x <= X && X <= s2.x) : (s2.x <= X && X <= s1.x));
  } else {
    on = onSlanted(X, Y, s1, s2, cx1, cx2);
  }
  return on ? 3 : 0;
}

void ClipSegmentToImage(int X, int Y, const ViewMapping& m, const ViewRect& r, double FixedX,
                        double FixedY, double& FreeX, double& FreeY) {
  // The clip lines sit one pixel inside the view. For a view at 0 of size 100 they are 1 and 98,
  // while the last pixel is 99.
  const double left = r.ViewLeft + 1;
  const double right = r.ViewLeft + r.ViewWidth - 2;
  const double top = r.ViewTop + 1;
  const double bottom = r.ViewTop + r.ViewHeight - 2;
  const PointF f = imageToScreen(m, FixedX, FixedY);
  const double dx = X - f.x;
  const double dy = Y - f.y;
  // crossed is shared by the lambdas and is only ever cleared. Once false, it selects the per-axis
  // fallback.
  bool crossed = true;
  // The crossing with a vertical (x = c) or horizontal (y = c) clip line; none when parallel.
  auto onVertical = [&](double c) {
    if (dx == 0) crossed = false;
    return PointF{c, dx == 0 ? 0.0 : f.y + (c - f.x) * dy / dx};
  };
  auto onHorizontal = [&](double c) {
    if (dy == 0) crossed = false;
    return PointF{dy == 0 ? 0.0 : f.x + (c - f.y) * dx / dy, c};
  };
  // Example: the line from (50, 50) to (110, -100) meets x = 98 at y = -70, which is above the
  // view. It is therefore replaced by the crossing with y = 1, at x = 69.6.
  auto fromSide = [&](double side) {
    PointF p = onVertical(side);
    if (!crossed) return p;
    if (p.y < r.ViewTop) p = onHorizontal(top);
    if (crossed && p.y > r.ViewTop + r.ViewHeight - 1) p = onHorizontal(bottom);
    return p;
  };
  PointF p;
  if (X > r.ViewLeft + r.ViewWidth - 1) {
    p = fromSide(right);
  } else if (X < r.ViewLeft) {
    p = fromSide(left);
  } else if (Y > r.ViewTop + r.ViewHeight - 1) {
    p = onHorizontal(bottom);
  } else if (Y < r.ViewTop) {
    p = onHorizontal(top);
  } else {
    return;
  }
  if (!crossed || !std::isfinite(p.x) || !std::isfinite(p.y)) {
    // std::max keeps the bounds ordered for views under three pixels wide or high, because
    // std::clamp needs low <= high.
    p = {std::clamp<double>(X, left, std::max(left, right)),
         std::clamp<double>(Y, top, std::max(top, bottom))};
  }
  FreeX = m.OriginX + (p.x - m.ViewLeft) / m.Zoom;
  FreeY = m.OriginY + (p.y - m.ViewTop) / m.Zoom;
}

void ClampPointToImage(int X, int Y, const ViewMapping& m, const ViewRect& r, double& OutX,
                       double& OutY) {
  // An out-of-range axis gets OriginX or OriginY, or the image coordinate of the last view pixel.
  // An in-range axis keeps the caller's value.
  if (X > r.ViewLeft + r.ViewWidth - 1)
    OutX = m.OriginX + (r.ViewWidth - 1) / m.Zoom;
  else if (X < r.ViewLeft)
    OutX = m.OriginX;
  if (Y > r.ViewTop + r.ViewHeight - 1)
    OutY = m.OriginY + (r.ViewHeight - 1) / m.Zoom;
  else if (Y < r.ViewTop)
    OutY = m.OriginY;
}

bool InStartArea(int X, int Y, const ViewRect& r) {
  // For ViewLeft 10 and width 100, X may be 12..107 while the view covers 10..109.
  return r.ViewLeft + 2 <= X && X <= r.ViewLeft + r.ViewWidth - 3 && r.ViewTop + 2 <= Y &&
         Y <= r.ViewTop + r.ViewHeight - 3;
}

bool InViewRect(int X, int Y, const ViewRect& r) {
  return r.ViewLeft <= X && X <= r.ViewLeft + r.ViewWidth - 1 && r.ViewTop <= Y &&
         Y <= r.ViewTop + r.ViewHeight - 1;
}

}  // namespace velmora::tools
