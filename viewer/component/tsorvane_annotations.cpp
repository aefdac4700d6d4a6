// Members of the annotations: delete all or the selected shapes, select all, pen and font.
#include "viewer/component/tsorvane.h"
#include "viewer/core/annotation_members.h"

namespace velmora::viewer {

// All three work on the shapes held by toolOwner_->measure(). The deletions rebuild and redraw the
// view, while SelectAll only repaints.
HRESULT TSorvane::DeleteAllToolObj() {
  return guarded([&] { return deleteAllToolObj(*controller_, toolOwner_->measure()); });
}

HRESULT TSorvane::DeleteSelectedToolObj() {
  return guarded([&] { return deleteSelectedToolObj(*controller_, toolOwner_->measure()); });
}

HRESULT TSorvane::SelectAll() {
  return guarded([&] { return selectAll(*controller_, toolOwner_->measure()); });
}

HRESULT TSorvane::SetAnnoAppear(i32 LineWidth, i32 LineColor, const wstr& FontName, bool FontBold,
                                bool FontItalic, bool FontStrikeThrough, bool FontUnderScore,
                                i32 FontSize, i32 FontColor) {
  // The host's arguments are copied field by field into one AnnoAppearance, which setAnnoAppear
  // maps onto the tool's font.
  AnnoAppearance a;
  a.LineWidth = LineWidth;
  // The signed color keeps its bit pattern, so -1 becomes 0xFFFFFFFF. FontColor is handled the
  // same way.
  a.LineColor = static_cast<std::uint32_t>(LineColor);
  // QString::toStdString gives UTF-8 text.
  a.FontName = QString::fromStdU16String(FontName).toStdString();
  a.FontBold = FontBold;
  a.FontItalic = FontItalic;
  a.FontStrikeThrough = FontStrikeThrough;
  a.FontUnderScore = FontUnderScore;
  a.FontSize = FontSize;
  a.FontColor = static_cast<std::uint32_t>(FontColor);
  return guarded([&] { return setAnnoAppear(*controller_, toolOwner_->measure(), a); });
}

}  // namespace velmora::viewer
