/*
 * Handles paint-box mouse events by tool mode (pan, window by area, magnifier, edit shapes and
 * select area) and hands the events to the shape tools as well. PointerState carries the button
 * state, the last pointer position, the band in image coordinates and the glass between calls, so
 * the moves and the release use what the down stored. The band is drawn by inverting screen
 * pixels. Before the glass is drawn again, the picture under its last rectangle is restored.
 */
#include "viewer/core/mouse_modes.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "viewer/core/gray_window.h"
#include "viewer/core/region_members.h"

namespace velmora::viewer {

namespace {

constexpr int kPan = 0;
constexpr int kWindowByArea = 1;
constexpr int kMagnifier = 2;
constexpr int kEditShapes = 3;
constexpr int kSelectArea = 12;
constexpr int kLeft = 1;
constexpr const char* kMagMakeImageError = "Error in MagMakeImage";

// Button numbers 1 to 3 map to left, right and middle; any other number means no button.
ToolButton toolButtonOf(int button) {
  switch (button) {
    case 1:
      return ToolButton::Left;
    case 2:
      return ToolButton::Right;
    case 3:
      return ToolButton::Middle;
    default:
      return ToolButton::None;
  }
}

// The event for the tools, with the pointer state as the handler found it.
ToolEvent toolEventOf(const SorvaneController& c, ToolEventKind kind, const MouseInput& in) {
  const PointerState& p = c.pointer;
  // In a move, DownX and DownY are the position stored before this event; in a down, they are
  // already the current point.
  return {kind, toolButtonOf(in.Button), in.Modifiers, in.X, in.Y, p.DownX, p.DownY, p.LeftDown};
}

// Hands the event to the tools, with the image record while an image is shown.
void toTools(SorvaneController& c, const ToolEvent& event) {
  if (c.hasImage()) {
    // The image record is a local object that the tools see only for the length of the call.
    const TGlbParam image = c.FillGlbParam();
    c.tools().mouse(c.toolView(), c.ToolIndex, event, &image);
  } else {
    c.tools().mouse(c.toolView(), c.ToolIndex, event, nullptr);
  }
}

bool banded(int mode) { return mode == kWindowByArea || mode == kSelectArea; }

// Band coordinates use the whole-pixel origin.
PointF bandPoint(const ViewGeometry& g, int x, int y) {
  // This turns a screen point into an image point: with ViewLeft 10, Zoom 2 and SrcLeft 5, x = 30
  // becomes 15.
  return {(x - g.ViewLeft) / g.Zoom + g.SrcLeft, (y - g.ViewTop) / g.Zoom + g.SrcTop};
}

Point bandScreen(const ViewGeometry& g, double x, double y) {
  return {truncToInt((x - g.SrcLeft) * g.Zoom + g.ViewLeft),
          truncToInt((y - g.SrcTop) * g.Zoom + g.ViewTop)};
}

bool insideView(const ViewGeometry& g, int x, int y) {
  return x >= g.ViewLeft && x <= g.ViewLeft + g.ViewWidth - 1 && y >= g.ViewTop &&
         y <= g.ViewTop + g.ViewHeight - 1;
}

void invertBand(SorvaneController& c) {
  const ViewGeometry& g = c.geometry();
  const PointerState& p = c.pointer;
  const Point a = bandScreen(g, p.BandX1, p.BandY1);
  const Point b = bandScreen(g, p.BandX2, p.BandY2);
  // Inverting the same rectangle twice restores it, so a move inverts the old band to erase it and
  // the new band to draw it.
  c.host().invertRectangle(a.x, a.y, b.x, b.y);
}

void orderBand(PointerState& p) {
  if (p.BandX1 > p.BandX2) std::swap(p.BandX1, p.BandX2);
  if (p.BandY1 > p.BandY2) std::swap(p.BandY1, p.BandY2);
}

// Glass steps 3 to 6: source rectangle, picture, drawing, GlassRect.
void showGlass(SorvaneController& c, int x, int y) {
  PointerState& p = c.pointer;
  const ViewGeometry& g = c.geometry();
  placeGlass(p.MagGlass, x, y, g.Zoom, g.OriginX, g.OriginY, g.ViewLeft, g.ViewTop);
  if (!MagMakeImage(p.MagGlass, c.currentFrame(), g.Zoom, c.currentLook()))
    c.report(kMagMakeImageError);
  c.host().drawGlass(p.MagGlass, c.view.palette, p.MagFrameColor);
  // GlassRect is kept so that the next move or the release can restore what lay under the glass.
  p.GlassRect = glassRect(p.MagGlass);
}

}  // namespace

void PaintBox1MouseDown(SorvaneController& c, const MouseInput& in) {
  PointerState& p = c.pointer;
  const int mode = c.ToolIndex;
  const bool left = in.Button == kLeft;
  // Only the left button sets LeftDown, but any button records the down position.
  if (left) p.LeftDown = true;
  p.DownX = in.X;
  p.DownY = in.Y;
  if (banded(mode) && left) {
    // A band started outside the image view is dropped, and the tools do not get this down.
    if (!insideView(c.geometry(), in.X, in.Y)) {
      p.Banding = false;
      return;
    }
    p.Banding = true;
    const PointF a = bandPoint(c.geometry(), in.X, in.Y);
    p.BandX1 = p.BandX2 = a.x;
    p.BandY1 = p.BandY2 = a.y;
  }
  // Mode 3 selects (or keeps the edited text box selected); modes 4-11 start a shape.
  toTools(c, toolEventOf(c, ToolEventKind::Down, in));
  if (mode == kEditShapes && left) c.SetGrayWidthCenter();
  if (mode == kMagnifier && left && c.hasImage()) {
    c.PaintBox1Paint();  // without the shapes while the glass is held
    c.setPaintBoxCursor(kCursorNone);
    showGlass(c, in.X, in.Y);
  }
}

void PaintBox1MouseMove(SorvaneController& c, const MouseInput& in) {
  PointerState& p = c.pointer;
  const int mode = c.ToolIndex;
  const ViewGeometry& g = c.geometry();
  if (banded(mode) && p.Banding) {
    invertBand(c);
    // The moving corner stays on the image as shown.
    const int x = std::clamp(in.X, g.ViewLeft, std::max(g.ViewLeft, g.ViewLeft + g.ViewWidth - 1));
    const int y = std::clamp(in.Y, g.ViewTop, std::max(g.ViewTop, g.ViewTop + g.ViewHeight - 1));
    const PointF b = bandPoint(g, x, y);
    p.BandX2 = b.x;
    p.BandY2 = b.y;
    invertBand(c);
  }
  toTools(c, toolEventOf(c, ToolEventKind::Move, in));
  if (mode == kMagnifier && p.LeftDown && in.LeftHeld && c.hasImage()) {
    // The old glass is covered with the composed picture before the new glass is drawn at the
    // pointer.
    c.host().restoreComposed(p.GlassRect);
    showGlass(c, in.X, in.Y);
    c.host().drawViewBorder();
  }
  // Panning uses the previous move's position, so each move shifts the view by its own step.
  if (mode == kPan && p.LeftDown && in.LeftHeld) PanView(c, p.DownX, p.DownY, in.X, in.Y);
  p.DownX = in.X;
  p.DownY = in.Y;
}

void PaintBox1MouseUp(SorvaneController& c, const MouseInput& in,
                      const SelectAreaHandler& selectArea) {
  PointerState& p = c.pointer;
  const int mode = c.ToolIndex;
  const bool left = in.Button == kLeft;
  p.LeftDown = false;
  if (mode == kWindowByArea && left && p.Banding) {
    p.Banding = false;
    orderBand(p);
    const ImageRect area{truncToInt(p.BandX1), truncToInt(p.BandY1), truncToInt(p.BandX2),
                         truncToInt(p.BandY2)};
    // The area's window replaces the image's window only when AreaWindow finds one; the grey width
    // and centre are set again either way.
    if (GrayWindow w; AreaWindow(c, area, w)) {
      c.image.Fields.WindowWidth = w.width;
      c.image.Fields.WindowCenter = w.center;
    }
    c.SetGrayWidthCenter();
  }
  if (mode == kSelectArea && left && p.Banding) {
    p.Banding = false;
    orderBand(p);
    // Repainting removes the inverted band before the optional handler gets the ordered image
    // rectangle.
    c.PaintBox1Paint();
    if (selectArea)
      selectArea(truncToInt(p.BandX1), truncToInt(p.BandY1), truncToInt(p.BandX2),
                 truncToInt(p.BandY2));
  }
  // Mode 3 tidies the edited shape; modes 4-11 finish a shape.
  toTools(c, toolEventOf(c, ToolEventKind::Up, in));
  if (mode == kEditShapes && left) {
    c.BuildViewBitmap();
    c.SetGrayWidthCenter();
  }
  if (mode == kMagnifier) {
    // The glass area is restored only when a screen picture exists; then the view is painted again
    // with its shapes.
    if (!c.view.pixels.screen.empty()) c.host().restoreComposed(p.GlassRect);
    c.setPaintBoxCursor(kCursorDefault);
    c.PaintBox1Paint();
  }
}

void PaintBox1DblClick(SorvaneController& c) {
  if (!c.hasImage()) return;
  const PointerState& p = c.pointer;
  // A double click reaches the tools as a button-1 event at the last down or move position, with
  // no keys held.
  toTools(c, toolEventOf(c, ToolEventKind::DoubleClick, {p.DownX, p.DownY, 1, kNoKeys, true}));
}

void PanView(SorvaneController& c, int prevX, int prevY, int x, int y) {
  ViewGeometry& g = c.geometry();
  const ClientSize client = c.clientSize();
  const auto axis = [&](int size, int clientSize, int prev, int now, double& origin, double extent,
                        int& srcStart) {
    // An axis pans only when the zoomed image is larger than the client area.
    if (size * g.Zoom <= clientSize) return;
    // The drag is converted to image pixels (10 at zoom 2 gives 5). It is capped so the origin
    // stays between 0 and size - extent.
    double d = (now - prev) / g.Zoom;
    if (d >= 0) {
      d = std::min(d, origin);
    } else {
      const double m = std::max(size - origin - extent, 0.0);
      d = std::max(d, -m);
    }
    origin = std::max(origin - d, 0.0);
    srcStart = truncToInt(origin);
  };
  axis(c.image.Fields.Columns, client.width, prevX, x, g.OriginX, g.SrcExtentX, g.SrcLeft);
  axis(c.image.Fields.Rows, client.height, prevY, y, g.OriginY, g.SrcExtentY, g.SrcTop);
  c.BuildViewBitmap();
  c.SetGrayWidthCenter();
}

void putToolIndex(SorvaneController& c, std::int32_t mode) {
  // A half-built shape would stay in construction, hiding and locking every shape.
  if (c.tools().IsDrawing()) return;
  // Only modes 1 and 2 are kept; any other value selects pan with the move cursor.
  switch (mode) {
    case 1:
      c.ToolIndex = 1;
      c.setPaintBoxCursor(kCursorCross);
      break;
    case 2:
      c.ToolIndex = 2;
      c.setPaintBoxCursor(kCursorArrow);
      break;
    default:
      c.ToolIndex = 0;
      c.setPaintBoxCursor(kCursorMove);
  }
}

void SelectTool(SorvaneController& c, std::int32_t mode) {
  if (c.tools().IsDrawing()) return;
  // An unknown mode falls back to pan, but with the default cursor instead of the move cursor.
  if (mode < 0 || mode > kSelectArea) {
    c.ToolIndex = 0;
    c.setPaintBoxCursor(kCursorDefault);
    return;
  }
  c.ToolIndex = mode;
  switch (mode) {
    case 0:
      c.setPaintBoxCursor(kCursorMove);
      break;
    case 1:
      c.setPaintBoxCursor(kCursorCross);
      break;
    case 2:
      c.setPaintBoxCursor(kCursorMagnify);
      break;
    case 3:
      c.setPaintBoxCursor(kCursorDefault);
      break;
    default:
      c.setPaintBoxCursor(kCursorCross);
  }
}

int cursorOfTableIndex(std::int32_t CursorIndex) {
  // default, MOVE, arrow, cross, beam, hourglass, drag, NE-SW, N-S, NW-SE, W-E, all, help,
  // hand point, no, none, MAGNIFY (the standard cursors by their negative numbers)
  static constexpr int kTable[] = {
      kCursorDefault, kCursorMove,   -2, -3, -4, -11, -12, -6, -7, -8, -9, -22, -20, -21, -18,
      kCursorNone,    kCursorMagnify};
  // Indexes outside the 17-entry table give the default cursor.
  if (CursorIndex < 0 || CursorIndex >= static_cast<std::int32_t>(std::size(kTable)))
    return kCursorDefault;
  return kTable[CursorIndex];
}

void SetCursor(SorvaneController& c, std::int32_t CursorIndex) {
  c.setPaintBoxCursor(cursorOfTableIndex(CursorIndex));
}

void SetMagnify(SorvaneController& c, double Magnify, std::int32_t Width, std::int32_t Height,
                std::uint32_t MagFrameColor) {
  // The frame colour is stored even when the other values are rejected.
  c.pointer.MagFrameColor = MagFrameColor;
  const bool usable = std::isfinite(Magnify) && Magnify >= kMinGlassZoom &&
                      Magnify <= kMaxGlassZoom && Width >= 1 && Width <= kMaxGlassSide &&
                      Height >= 1 && Height <= kMaxGlassSide;
  // Zoom and size change together or not at all. A non-finite or out-of-range zoom, or a side
  // outside 1 to kMaxGlassSide, keeps the previous glass.
  if (!usable) return;
  TMagGlass& glass = c.pointer.MagGlass;
  glass.Zoom = Magnify;
  glass.Width = Width;
  glass.Height = Height;
}

}  // namespace velmora::viewer
