#pragma once
// Geometry the tools share: the box test with a one-pixel tolerance, the segment hit test with
// three-pixel handles, and the two ways a dragged point is kept on the visible image.

#include "tools/core/view_mapping.h"

namespace velmora::tools {

// True when paint-box point (X, Y) lies in the screen box of image box (x1, y1)-(x2, y2) widened
// by one pixel on every side (x1 <= x2, y1 <= y2).
bool PointInImageRect(int X, int Y, double x1, double y1, double x2, double y2,
                      const ViewMapping& m);

// 1 near the first end, 2 near the second end (3 paint-box pixels in x and y), 3 on the
// segment, 0 elsewhere.
int HitTestSegment(int X, int Y, double x1, double y1, double x2, double y2, const ViewMapping& m);

// Called after (FreeX, FreeY) was set to the image point of (X, Y): when (X, Y) lies outside
// the view rectangle, moves the free point back along the line from the fixed point onto the
// clip lines one pixel inside the view rectangle. Without a crossing (the line runs parallel to
// the clip line) each axis is clamped alone. Never produces NaN or infinity.
void ClipSegmentToImage(int X, int Y, const ViewMapping& m, const ViewRect& r, double FixedX,
                        double FixedY, double& FreeX, double& FreeY);

// Clamps each axis alone, writing only the axes that are out of the view rectangle.
void ClampPointToImage(int X, int Y, const ViewMapping& m, const ViewRect& r, double& OutX,
                       double& OutY);

// The start area of the drawing tools: the view rectangle less 2 pixels on the left and top
// and 3 on the right and bottom.
bool InStartArea(int X, int Y, const ViewRect& r);
// The view rectangle itself, edges included.
bool InViewRect(int X, int Y, const ViewRect& r);

}  // namespace velmora::tools
