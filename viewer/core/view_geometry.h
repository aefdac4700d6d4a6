#pragma once
// Where the image lies in the control: zoom, view origin in image coordinates, the view
// rectangle in paint-box pixels and the integer source rectangle, plus the mapping between
// paint-box and image coordinates that the events, mouse modes and tools share.

#include <optional>

#include "tools/core/view_mapping.h"

namespace velmora::viewer {

inline constexpr double kMinZoom = 0.0001;
// Larger zooms (one image pixel wider than any screen) are refused like zero.
inline constexpr double kMaxZoom = 10000.0;
// Offset that keeps the last shown row inside the image when the view sits on the bottom edge.
inline constexpr double kBottomEdgeNudge = 0.00000001;

// Field names as the control keeps them.
struct ViewGeometry {
  double Zoom = 1.0;     // screen pixels per image pixel
  double OriginX = 0.0;  // image point shown at (ViewLeft, ViewTop)
  double OriginY = 0.0;
  int ViewLeft = 0;  // paint-box rectangle showing image pixels
  int ViewTop = 0;
  int ViewWidth = 0;
  int ViewHeight = 0;
  double SrcExtentX = 0.0;  // image columns and rows the view covers
  double SrcExtentY = 0.0;
  int SrcLeft = 0;  // Trunc of OriginX, OriginY, SrcExtentX, SrcExtentY
  int SrcTop = 0;
  int SrcWidth = 0;
  int SrcHeight = 0;
};

struct ClientSize {
  int width = 0;
  int height = 0;
};

// The zoom a zoom member sets for `amp`: nullopt (ignored) unless 0 < amp <= kMaxZoom; at least
// kMinZoom.
std::optional<double> acceptZoom(double amp);

// Zoom that fits the image into the client area: min((W - 1) / columns, (H - 1) / rows), at
// least kMinZoom (a client area of one pixel or less cannot give a zero or negative zoom).
// nullopt without an image.
std::optional<double> fitZoom(int columns, int rows, ClientSize client);

// Placement right after a load at the current zoom (display modes 0 and 2): each axis centres
// the image when it is smaller than the client area, else shows the middle of the image.
// Does nothing without an image.
void centreViewGeometry(ViewGeometry& g, int columns, int rows, ClientSize client);

// Recomputes the geometry for g.Zoom and the client size, keeping the centre of the previous
// view and pushing the view back inside the image. False (nothing changed) when the zoom is not
// positive or there is no image; a zoom below kMinZoom becomes kMinZoom.
bool buildViewGeometry(ViewGeometry& g, int columns, int rows, ClientSize client);

// Size of the rendered part that an enlarged view (Zoom > 1) resamples from:
// (Ceil(OriginX - SrcLeft + SrcExtentX) + 1) x (Ceil(OriginY + SrcExtentY) - Ceil(OriginY) + 1).
ClientSize enlargedPartSize(const ViewGeometry& g);

// The five values the coordinate mapping needs (also carried by TGlbParam); the tools' own.
using ViewMapping = tools::ViewMapping;

ViewMapping mappingOf(const ViewGeometry& g);

// Points, truncation and the mapping itself are the tools' (tools/core/view_mapping.h).
using tools::imageToScreen;
using tools::Point;
using tools::PointF;
using tools::screenPixelOf;
using tools::screenToImage;
using tools::truncToInt;

// ImageX / ImageY of the mouse events: the image point truncated toward zero, so points left of
// or above the image give negative values (-0.5 gives 0, -1.5 gives -1).
Point imagePixelAt(const ViewMapping& m, int x, int y);

struct BorderPolyline {
  Point points[5];
};
// The view border of pen width w on a PW x PH paint box: (0, a), (PW - b, a), (PW - b, PH - b),
// (a, PH - b), (a, 0) with a = w div 2, b = (w + 1) div 2. nullopt when w <= 0 (no border).
std::optional<BorderPolyline> viewBorderPolyline(int penWidth, ClientSize paintBox);

}  // namespace velmora::viewer
