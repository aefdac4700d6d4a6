/*
 * Computes where an image sits in the client area at a zoom and which source rectangle it shows.
 * Both axes share the same helpers through Axis, a bundle of references into the ViewGeometry
 * fields for columns or rows. centreViewGeometry places a newly loaded image centred.
 * buildViewGeometry keeps the current view centre, pushes the view back inside near the image's
 * far edges, and centres an image smaller than the client. The remaining functions convert between
 * this geometry, the screen and image coordinates.
 */
#include "viewer/core/view_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::viewer {

std::optional<double> acceptZoom(double amp) {
  if (!(amp > 0.0) || !(amp <= kMaxZoom)) return std::nullopt;  // also NaN and infinity
  return std::max(amp, kMinZoom);
}

std::optional<double> fitZoom(int columns, int rows, ClientSize client) {
  if (columns <= 0 || rows <= 0) return std::nullopt;
  // One pixel is kept free on each axis. A client of 1 or less gives 0 or a negative value, which
  // is then raised to kMinZoom.
  const double zoom = std::min(static_cast<double>(client.width - 1) / columns,
                               static_cast<double>(client.height - 1) / rows);
  return std::max(zoom, kMinZoom);
}

namespace {

// One axis of the geometry, columns or rows alike.
struct Axis {
  // These refer to the fields of one ViewGeometry, so each helper writes straight into that
  // geometry.
  double& origin;
  int& viewStart;
  int& viewLength;
  double& extent;
  int& srcStart;
  int& srcLength;
};

// The image covers the client extent along this axis; `a.origin` is already set.
void fillAxis(Axis a, int client, double zoom) {
  a.viewStart = 0;
  a.viewLength = client;
  a.srcStart = truncToInt(a.origin);
  // The extent keeps the fraction; the source length is its truncation, so 150 at zoom 3 gives 50
  // and 50.
  a.extent = a.viewLength / zoom;
  a.srcLength = truncToInt(a.extent);
}

// The image is smaller than the client extent: all of it shows; the caller places it.
void wholeAxis(Axis a, int size, double zoom) {
  a.origin = 0.0;
  a.srcStart = 0;
  a.extent = size;
  a.srcLength = size;
  a.viewLength = truncToInt(size * zoom);
}

void centreAxis(Axis a, int size, int client, double zoom) {
  if (size * zoom > client) {
    // The origin is half the overflow, measured in source pixels: 512 at zoom 1 in 400 gives 56.
    a.origin = (size * zoom - client) / 2.0 / zoom;
    fillAxis(a, client, zoom);
  } else {
    wholeAxis(a, size, zoom);
    a.viewStart = (client - a.viewLength) / 2;  // int division cuts toward zero
  }
}

// `edgeNudge` is subtracted where the view is pushed against the far edge (rows only).
void buildAxis(Axis a, int size, int client, double zoom, double centre, double edgeNudge) {
  // This uses >= while centreAxis uses >, so a span that exactly fills the client is placed whole
  // there and filled here. Either way the start is 0 and the source covers all of it.
  if (size * zoom >= client) {
    const double half = client / 2.0 / zoom;
    // When the centre lies within half a view of the start, the view begins at 0 rather than at a
    // negative origin.
    if (half >= centre) {
      a.origin = 0.0;
    } else {
      a.origin = centre - half;
      // Near the far edge the view is pinned so it ends at the image's last pixel, less
      // `edgeNudge`.
      if (size - centre < half) a.origin = size - client / zoom - edgeNudge;
    }
    // This also catches a view that is too far right when the centre itself was not near the edge.
    if (size - a.origin < client / zoom) a.origin = size - client / zoom - edgeNudge;
    fillAxis(a, client, zoom);
  } else {
    wholeAxis(a, size, zoom);
    a.viewStart = truncToInt((client - size * zoom) / 2.0);
  }
}

Axis columnsOf(ViewGeometry& g) {
  return {g.OriginX, g.ViewLeft, g.ViewWidth, g.SrcExtentX, g.SrcLeft, g.SrcWidth};
}
Axis rowsOf(ViewGeometry& g) {
  return {g.OriginY, g.ViewTop, g.ViewHeight, g.SrcExtentY, g.SrcTop, g.SrcHeight};
}

}  // namespace

void centreViewGeometry(ViewGeometry& g, int columns, int rows, ClientSize client) {
  if (columns <= 0 || rows <= 0 || !(g.Zoom > 0.0)) return;
  centreAxis(columnsOf(g), columns, client.width, g.Zoom);
  centreAxis(rowsOf(g), rows, client.height, g.Zoom);
}

bool buildViewGeometry(ViewGeometry& g, int columns, int rows, ClientSize client) {
  if (!(g.Zoom > 0.0) || columns <= 0 || rows <= 0) return false;
  g.Zoom = std::max(g.Zoom, kMinZoom);
  // Both centres come from the previous origin and extent before either axis is rewritten, so a
  // zoom or resize keeps the same image point in the middle.
  const double cx = g.OriginX + g.SrcExtentX / 2.0;
  const double cy = g.OriginY + g.SrcExtentY / 2.0;
  buildAxis(columnsOf(g), columns, client.width, g.Zoom, cx, 0.0);
  buildAxis(rowsOf(g), rows, client.height, g.Zoom, cy, kBottomEdgeNudge);
  return true;
}

ClientSize enlargedPartSize(const ViewGeometry& g) {
  // Columns are measured from SrcLeft; rows count the whole pixels spanned from the origin. Origin
  // 10.25 with extent 20.5 gives 31 - 11 + 1 = 21.
  const double w = std::ceil(g.OriginX - g.SrcLeft + g.SrcExtentX) + 1.0;
  const double h = std::ceil(g.OriginY + g.SrcExtentY) - std::ceil(g.OriginY) + 1.0;
  return {truncToInt(w), truncToInt(h)};
}

ViewMapping mappingOf(const ViewGeometry& g) {
  return {g.OriginX, g.OriginY, g.ViewLeft, g.ViewTop, g.Zoom};
}

Point imagePixelAt(const ViewMapping& m, int x, int y) {
  const PointF p = screenToImage(m, x, y);
  // Truncation toward zero maps -0.5 to 0, so points just left of or above the image still give
  // pixel 0.
  return {truncToInt(p.x), truncToInt(p.y)};
}

std::optional<BorderPolyline> viewBorderPolyline(int penWidth, ClientSize paintBox) {
  if (penWidth <= 0) return std::nullopt;
  // The stroke is split around the line: a = pen / 2 toward the top and left, b = (pen + 1) / 2
  // toward the right and bottom, so an odd pen of 3 gives 1 and 2.
  const int a = penWidth / 2;
  const int b = (penWidth + 1) / 2;
  const int right = paintBox.width - b;
  const int bottom = paintBox.height - b;
  return BorderPolyline{{{0, a}, {right, a}, {right, bottom}, {a, bottom}, {a, 0}}};
}

}  // namespace velmora::viewer
