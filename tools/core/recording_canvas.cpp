/*
 * Turns every drawing call into a DrawCall appended to calls. Each one carries a snapshot of the
 * pen, brush, width, mode and font set at that moment, so tests can check both what was drawn and
 * with which state. texts and callsOf filter the recorded list.
 */
#include "tools/core/recording_canvas.h"

namespace velmora::tools {

// Copies the current state; the caller fills in only the shape-specific fields.
DrawCall RecordingCanvas::base(DrawCall::Kind kind) const {
  DrawCall c;
  c.kind = kind;
  c.pen = pen_;
  c.brush = brush_;
  c.penWidth = width_;
  c.mode = mode_;
  c.brushStyle = brushStyle_;
  c.font = font_;
  return c;
}

void RecordingCanvas::polyline(const std::vector<Point>& points) {
  DrawCall c = base(DrawCall::Kind::Polyline);
  c.points = points;
  calls.push_back(std::move(c));
}

void RecordingCanvas::rectangle(const ScreenRect& r) {
  DrawCall c = base(DrawCall::Kind::Rectangle);
  c.rect = r;
  calls.push_back(std::move(c));
}

void RecordingCanvas::ellipse(const ScreenRect& r) {
  DrawCall c = base(DrawCall::Kind::Ellipse);
  c.rect = r;
  calls.push_back(std::move(c));
}

void RecordingCanvas::ellipseOutline(const ScreenRect& r) {
  DrawCall c = base(DrawCall::Kind::EllipseOutline);
  c.rect = r;
  calls.push_back(std::move(c));
}

void RecordingCanvas::textOut(int x, int y, std::string_view text) {
  DrawCall c = base(DrawCall::Kind::Text);
  c.at = {x, y};
  c.text = std::string(text);
  calls.push_back(std::move(c));
}

// Recorded as Text like textOut, differing only by the clip rectangle, so texts() returns both.
void RecordingCanvas::textRect(const ScreenRect& clip, int x, int y, std::string_view text) {
  DrawCall c = base(DrawCall::Kind::Text);
  c.at = {x, y};
  c.rect = clip;
  c.text = std::string(text);
  calls.push_back(std::move(c));
}

std::vector<std::string> RecordingCanvas::texts() const {
  std::vector<std::string> out;
  for (const DrawCall& c : calls)
    if (c.kind == DrawCall::Kind::Text) out.push_back(c.text);
  return out;
}

std::vector<DrawCall> RecordingCanvas::callsOf(DrawCall::Kind kind) const {
  std::vector<DrawCall> out;
  // Returns copies in call order.
  for (const DrawCall& c : calls)
    if (c.kind == kind) out.push_back(c);
  return out;
}

}  // namespace velmora::tools
