#pragma once
// The paint box as the tools see it: a canvas with a pen, a brush and a font in the manner of the
// tools' drawing code (pen modes copy and invert, brush solid or clear), the paint box's cursor
// and its place on the screen. The Qt layer draws on the viewer's surface; tests record calls.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/core/view_mapping.h"

namespace velmora::tools {

// Colours as integers in the Windows layout 0x00BBGGRR.
using Color = std::uint32_t;
inline constexpr Color kClBlack = 0x000000;
inline constexpr Color kClWhite = 0xFFFFFF;
inline constexpr Color kClBlue = 0xFF0000;
inline constexpr Color kClYellow = 0x00FFFF;
inline constexpr Color kClAqua = 0xFFFF00;

// Cursor identifiers of the paint box.
inline constexpr int kCrDefault = 0;
inline constexpr int kCrSizeNESW = -6;
inline constexpr int kCrSizeNS = -7;
inline constexpr int kCrSizeNWSE = -8;
inline constexpr int kCrSizeWE = -9;
inline constexpr int kCrSizeAll = -22;

enum class PenMode { Copy, Not };  // Not inverts the pixels under the pen
enum class BrushStyle { Solid, Clear };

struct ToolFont {
  std::string Name;  // empty: the platform's default face
  int Size = 10;     // points
  Color FontColor = kClAqua;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  friend bool operator==(const ToolFont&, const ToolFont&) = default;
};

// Height of a font in pixels as the system gives it for a font set in points at 96 dots per
// inch: negative, -round(Size * 96 / 72).
int fontHeightOf(const ToolFont& font);

struct ScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

class ToolCanvas {
 public:
  virtual ~ToolCanvas() = default;

  virtual void setPenColor(Color color) = 0;
  virtual Color penColor() const = 0;
  virtual void setPenWidth(int width) = 0;
  virtual int penWidth() const = 0;
  virtual void setPenMode(PenMode mode) = 0;
  virtual PenMode penMode() const = 0;
  virtual void setBrushColor(Color color) = 0;
  virtual void setBrushStyle(BrushStyle style) = 0;
  virtual BrushStyle brushStyle() const = 0;
  virtual void setFont(const ToolFont& font) = 0;
  virtual ToolFont font() const = 0;

  // Open path through the points with the pen (a line when two).
  virtual void polyline(const std::vector<Point>& points) = 0;
  void line(int x1, int y1, int x2, int y2) { polyline({{x1, y1}, {x2, y2}}); }
  // Rectangle from (left, top) to (right, bottom), right and bottom exclusive: outline with the
  // pen, filled with the brush.
  virtual void rectangle(const ScreenRect& r) = 0;
  // Ellipse in the box, outline with the pen, filled with the brush.
  virtual void ellipse(const ScreenRect& r) = 0;
  // Outline of the ellipse in the box, not filled.
  virtual void ellipseOutline(const ScreenRect& r) = 0;
  // Text (UTF-8) with the top of its cell at y, in the canvas font; with the brush style Solid
  // the cell is filled with the brush. textRect clips it to `clip`.
  virtual void textOut(int x, int y, std::string_view text) = 0;
  virtual void textRect(const ScreenRect& clip, int x, int y, std::string_view text) = 0;
  virtual int textWidth(std::string_view text) = 0;
  virtual int textHeight(std::string_view text) = 0;

  // The paint box: its cursor and where it lies on the screen.
  virtual int cursor() const = 0;
  virtual void setCursor(int cursor) = 0;
  virtual Point clientToScreen(Point p) const = 0;
  virtual Point screenSize() const = 0;  // width, height
};

}  // namespace velmora::tools
