#pragma once
// The tools' canvas on a QImage (the viewer's persistent surface, an export bitmap or a print
// picture). Each drawing call paints with a QPainter of its own, so the image is free between
// calls (a repaint may compose it meanwhile). Pen mode Not inverts the destination with
// antialiasing off, so drawing the same outline twice restores the surface.
// With a paint box widget the canvas also sets its cursor and maps points to the screen.

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include "tools/core/tool_canvas.h"

namespace velmora::tools {

QColor qColorOf(Color color);
QFont qFontOf(const ToolFont& font);
// The Qt cursor shape of a tool cursor identifier.
Qt::CursorShape cursorShapeOf(int cursor);

class QtToolCanvas : public ToolCanvas {
 public:
  explicit QtToolCanvas(QImage& surface, QWidget* paintBox = nullptr);
  ~QtToolCanvas() override;

  void setPenColor(Color color) override;
  Color penColor() const override { return pen_; }
  void setPenWidth(int width) override;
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
  int textWidth(std::string_view text) override;
  int textHeight(std::string_view text) override;

  int cursor() const override;
  void setCursor(int cursor) override;
  Point clientToScreen(Point p) const override;
  Point screenSize() const override;

 private:
  // A painter on the image set up for the pen mode, the pen and (withBrush) the brush.
  void begin(QPainter& p, bool withBrush);
  void drawText(int x, int y, std::string_view text, const QRect* clip);

  QImage* image_;
  QPointer<QWidget> paintBox_;
  Color pen_ = kClBlack;
  Color brush_ = kClWhite;
  int width_ = 1;
  PenMode mode_ = PenMode::Copy;
  BrushStyle brushStyle_ = BrushStyle::Solid;
  ToolFont font_;
};

}  // namespace velmora::tools
