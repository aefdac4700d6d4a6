#pragma once
// TMagGlass, the magnifier of mouse mode 2: where the glass is, what part of the image it shows
// and its rendered picture (MagMakeImage).

#include <cstdint>
#include <vector>

#include "viewer/core/dib.h"
#include "viewer/core/frame_pixels.h"
#include "viewer/core/gray_window.h"
#include "viewer/core/view_render.h"

namespace velmora::viewer {

// The largest glass side SetMagnify accepts.
inline constexpr int kMaxGlassSide = 4096;
// Glass zooms outside this range are ignored by SetMagnify.
inline constexpr double kMinGlassZoom = 0.01;
inline constexpr double kMaxGlassZoom = 1000.0;

struct TMagGlass {
  double Zoom = 2.0;  // relative to the view
  int Left = 0;       // paint-box position of the top-left corner
  int Top = 0;
  int Width = 300;
  int Height = 300;
  int FrameLines = 2;
  double SrcX = 0.0;  // image point at the top-left corner, image columns and rows covered
  double SrcY = 0.0;
  double SrcWidth = 0.0;
  double SrcHeight = 0.0;
  ViewImage Image;                    // the glass picture (palette indices or B, G, R)
  std::vector<std::uint8_t> Samples;  // stored samples before the window
};

struct ScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;  // exclusive
  int bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
};

// Places the glass centred on paint-box point (x, y) of a view with `viewZoom`, origin
// (originX, originY) at (viewLeft, viewTop): Left, Top, SrcX, SrcY, SrcWidth, SrcHeight.
void placeGlass(TMagGlass& glass, int x, int y, double viewZoom, double originX, double originY,
                int viewLeft, int viewTop);

// MagMakeImage and the fill: resamples the frame under the glass at viewZoom x glass Zoom,
// renders it through the window into glass.Image and blacks out what lies beyond the image.
// False when the resampler or the renderer refuse (the picture keeps what it held).
bool MagMakeImage(TMagGlass& glass, const FrameView& frame, double viewZoom, const ViewLook& look);

// The screen area of the glass with its frame lines.
ScreenRect glassRect(const TMagGlass& glass);

}  // namespace velmora::viewer
