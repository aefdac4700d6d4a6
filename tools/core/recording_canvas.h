#pragma once
// A canvas that records what the tools draw, for tests: each drawing call with the pen, brush
// and font it was made with. Text metrics are fixed (7 pixels a byte wide, 13 high).

#include <string>
#include <vector>

#include "tools/core/tool_canvas.h"

namespace velmora::tools {

struct DrawCall {
  enum class Kind { Polyline, Rectangle, Ellipse, EllipseOutline, Text } kind = Kind::Polyline;
  std::vector<Point> points;  // polyline points
  ScreenRect rect;            // rectangle, ellipse, text clip
  std::string text;
  Point at;  // text position
  Color pen = 0;
  Color brush = 0;
  int penWidth = 1;
  PenMode mode = PenMode::Copy;
  BrushStyle brushStyle = BrushStyle::Solid;
  ToolFont font;
};

class RecordingCanvas : public ToolCanvas {
 public:
  std::vector<DrawCall> calls;
  Point screenOrigin{0, 0};  // where the paint box's (0, 0) lies on the screen
  Point screen{1920, 1080};  // screen size
  int cursorValue = kCrDefault;

  void setPenColor(Color color) override { pen_ = color; }
  Color penColor() const override { return pen_; }
  void setPenWidth(int width) override { width_ = width; }
  int penWidth() const override { return width_; }
  void setPenMode(PenMode mode) override { mode_ = mode; }
  PenMode penMode() const override { return mode_; }
  void setBrushColor(Color color) override { brush_ = color; }
  void setBrushStyle(BrushStyle style) override { brushStyle_ = style; }
  BrushStyle brushStyle() const override { return brushStyle_; }
  void setFont(const ToolFont& font) override { font_ = font; }
  ToolFont font() const override { return font_; }

  void polyline(const std::vector<Point>& points) override;
  void rectangle(const ScreenRect& r) override;
  void ellipse(const ScreenRect& r) override;
  void ellipseOutline(const ScreenRect& r) override;
  void textOut(int x, int y, std::string_view text) override;
  void textRect(const ScreenRect& clip, int x, int y, std::string_view text) override;
  int textWidth(std::string_view text) override { return 7 * static_cast<int>(text.size()); }
  int textHeight(std::string_view) override { return 13; }

  int cursor() const override { return cursorValue; }
  void setCursor(int cursor) override { cursorValue = cursor; }
  Point clientToScreen(Point p) const override {
    return {p.x + screenOrigin.x, p.y + screenOrigin.y};
  }
  Point screenSize() const override { return screen; }

  // The recorded texts in order.
  std::vector<std::string> texts() const;
  std::vector<DrawCall> callsOf(DrawCall::Kind kind) const;

 private:
  DrawCall base(DrawCall::Kind kind) const;

  Color pen_ = kClBlack;
  Color brush_ = kClWhite;
  int width_ = 1;
  PenMode mode_ = PenMode::Copy;
  BrushStyle brushStyle_ = BrushStyle::Solid;
  ToolFont font_;
};

}  // namespace velmora::tools
