#pragma once
// The mapping between image pixels (continuous doubles) and paint-box pixels that every tool and
// the viewer's mouse handling share, and the rectangle of the paint box that shows the image.

namespace velmora::tools {

struct ViewMapping {
  double OriginX = 0.0;  // image point shown at (ViewLeft, ViewTop)
  double OriginY = 0.0;
  int ViewLeft = 0;
  int ViewTop = 0;
  double Zoom = 1.0;  // paint-box pixels per image pixel, > 0
};

struct ViewRect {
  int ViewLeft = 0;
  int ViewTop = 0;
  int ViewWidth = 0;
  int ViewHeight = 0;
};

struct PointF {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const PointF&, const PointF&) = default;
};

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Truncation toward zero, saturated to the int range (NaN gives 0).
int truncToInt(double value);

// Unrounded paint-box point of an image point.
inline PointF imageToScreen(const ViewMapping& m, double x, double y) {
  return {m.ViewLeft + m.Zoom * (x - m.OriginX), m.ViewTop + m.Zoom * (y - m.OriginY)};
}
// Image point of a paint-box point.
inline PointF screenToImage(const ViewMapping& m, double x, double y) {
  return {(x - m.ViewLeft) / m.Zoom + m.OriginX, (y - m.ViewTop) / m.Zoom + m.OriginY};
}
// The paint-box pixel an image point is drawn at (truncated toward zero).
Point screenPixelOf(const ViewMapping& m, double x, double y);

}  // namespace velmora::tools
