/*
 * Positions the floating text editor over a text box and draws text boxes. ShowEditor records the
 * edited box and places the editor with editorPlacement. CloseEditor, dropEditIfGone and DeleteAll
 * end the edit, and text is written back only while the box is still in the tool's list. DrawAll
 * splits each text with splitTextLines and draws one line per pitch.
 */
#include "tools/core/text_tool.h"

#include <algorithm>
#include <cstdlib>

namespace velmora::tools {

EditorPlacement editorPlacement(const TBox& b, const ViewMapping& m, Point corner,
                                Point screenSize) {
  EditorPlacement e;
  // A box 100 image pixels wide at zoom 2 gives 199. One 50 wide at zoom 1 gives 49, which is
  // raised to 160.
  e.width = std::clamp(truncToInt((b.X2 - b.X1) * m.Zoom) - 1, 160, 400);
  e.height = std::clamp(truncToInt((b.Y2 - b.Y1) * m.Zoom) - 1, 120, 300);
  e.left = corner.x < 0 ? 2 : corner.x;
  e.top = corner.y < 0 ? 2 : corner.y;
  // With screen width 1920, left 1800 and width 200, the editor moves to 1718.
  if (e.left + e.width > screenSize.x) e.left = screenSize.x - e.width - 2;
  if (e.top + e.height > screenSize.y) e.top = screenSize.y - e.height - 2;
  return e;
}

std::vector<std::string> splitTextLines(const std::string& text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '\r' || ch == '\n') {
      lines.push_back(line);
      line.clear();
      // CR LF counts as one break. Empty lines between breaks are kept, but a trailing break adds
      // no empty last line.
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += ch;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void TTextTool::ShowEditor(TText& box, ToolCanvas& paintBox, const ToolFont& font,
                           const ViewMapping& m) {
  // edited_ is set even when there is no Editor, so editorOpen still reports the box.
  if (edited_ != nullptr && edited_ != &box) CloseEditor();
  edited_ = &box;
  if (Editor == nullptr) return;
  const Point corner{truncToInt((box.X1 - m.OriginX) * m.Zoom + m.ViewLeft + 1),
                     truncToInt((box.Y1 - m.OriginY) * m.Zoom + m.ViewTop + 1)};
  const EditorPlacement place =
      editorPlacement(box, m, paintBox.clientToScreen(corner), paintBox.screenSize());
  Editor->showEditor(place, font, box.Text);
}

void TTextTool::CloseEditor() {
  TText* box = edited_;
  // edited_ is cleared before the text is read, so a nested call finds no box to store into.
  edited_ = nullptr;
  if (box != nullptr && Editor != nullptr && indexOf(box) >= 0) box->Text = Editor->editorText();
  if (Editor != nullptr) Editor->hideEditor();
}

void TTextTool::dropEditIfGone() {
  if (edited_ == nullptr || indexOf(edited_) >= 0) return;
  edited_ = nullptr;
  if (Editor != nullptr) Editor->hideEditor();
}

void TTextTool::DeleteAll() {
  BoxTool::DeleteAll();
  dropEditIfGone();
}

void TTextTool::DrawAll(ToolCanvas& c, const ViewMapping& m, int key, Color lineColor, int) {
  // A 10-point font is 13 pixels high, so lines are 14 pixels apart.
  const int pitch = std::abs(fontHeightOf(c.font())) + 1;
  for (auto& p : Shapes) {
    TText& s = *p;
    if (s.ZKey != key) continue;
    c.setPenColor(lineColor);
    c.setBrushColor(lineColor);
    const int width = c.penWidth();
    const Point p1 = screenPixelOf(m, s.X1, s.Y1);
    const Point p2 = screenPixelOf(m, s.X2, s.Y2);
    // The pen width read above is restored after the 1-pixel selection outline.
    if (s.Selected) {
      c.setPenWidth(1);
      drawBoxOutline(c, s, m);
      drawBoxHandles(c, s, m);
    } else {
      c.setBrushColor(kClWhite);
      c.setPenColor(kClBlack);
      drawHandle(c, p1);
    }
    c.setPenWidth(width);
    c.setBrushStyle(BrushStyle::Clear);
    const ScreenRect clip{p1.x + 6, p1.y + 6,
                          truncToInt((s.X2 - m.OriginX) * m.Zoom + m.ViewLeft - 6), p2.y - 6};
    const std::vector<std::string> lines = splitTextLines(s.Text);
    for (std::size_t i = 0; i < lines.size(); ++i)
      c.textRect(clip, p1.x + 6, p1.y + 6 + pitch * static_cast<int>(i), lines[i]);
    c.setBrushStyle(BrushStyle::Solid);
  }
}

}  // namespace velmora::tools
