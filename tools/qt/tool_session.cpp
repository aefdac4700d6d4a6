/*
 * Turns the paint box's mouse events into calls on the measure tool owner, wrapping the target
 * QImage in a new QtToolCanvas for each event, with the paint box giving cursor and screen
 * mapping. The constructor creates the text editor window as a child of the paint box and wires
 * its deactivation into the text tool. The destructor unwires both, checking whether the editor
 * still exists.
 */
#include "tools/qt/tool_session.h"

#include "tools/qt/qt_tool_canvas.h"

namespace velmora::tools {

MouseButton mouseButtonOf(int eventButton) {
  switch (eventButton) {
    // Event encoding: 1 is left, 2 right and 3 middle; any other value is Other.
    case 1:
      return MouseButton::Left;
    case 2:
      return MouseButton::Right;
    case 3:
      return MouseButton::Middle;
    default:
      return MouseButton::Other;
  }
}

ToolSession::ToolSession(QWidget* paintBox)
    : paintBox_(paintBox), editor_(new TextEditorForm(paintBox)) {
  owner_.TextTool.Editor = editor_;
  editor_->onDeactivate = [this] { owner_.TextTool.EditorDeactivate(); };
}

ToolSession::~ToolSession() {
  owner_.TextTool.Editor = nullptr;
  if (editor_) editor_->onDeactivate = nullptr;
}

void ToolSession::mouseDown(QImage& surface, int mode, int button, int shift, int X, int Y,
                            const ViewMapping& m, const ViewRect& r, bool hasImage) {
  QtToolCanvas c(surface, paintBox_);
  const MouseButton b = mouseButtonOf(button);
  // Select mode is handled before StartShape, which also runs in this mode whenever an image is
  // shown.
  if (mode == kSelectMode && b == MouseButton::Left) {
    // While the editor is open, a press keeps the edited box selected instead of hit-testing the
    // shapes under the point.
    if (owner_.TextEditorOpen())
      owner_.SelectEditedText();
    else
      owner_.HitTestShapes(c, shift == 1, X, Y, m);
  }
  if (hasImage) owner_.StartShape(mode, c, b, X, Y, m, r);
}

void ToolSession::mouseMove(QImage& surface, int mode, bool leftDown, int X, int Y, int PrevX,
                            int PrevY, const ViewMapping& m, const ViewRect& r, int columns,
                            int rows, bool hasImage) {
  QtToolCanvas c(surface, paintBox_);
  if (mode == kSelectMode) owner_.TrackMouse(c, leftDown, X, Y, PrevX, PrevY, m, r, columns, rows);
  if (hasImage) owner_.TrackShape(mode, c, X, Y, PrevX, PrevY, m, r);
}

void ToolSession::mouseUp(QImage& surface, int mode, int button, int X, int Y,
                          const ViewMapping& m, const ViewRect& r, const TGlbParam& frame,
                          bool hasImage) {
  QtToolCanvas c(surface, paintBox_);
  const MouseButton b = mouseButtonOf(button);
  if (mode == kSelectMode && b == MouseButton::Left) owner_.EndEdit(frame);
  if (hasImage) owner_.FinishShape(mode, c, b, X, Y, m, r, frame);
}

void ToolSession::doubleClick(QImage& surface, int mode, int downX, int downY,
                              const ViewMapping& m) {
  QtToolCanvas c(surface, paintBox_);
  owner_.DoubleClick(mode, c, downX, downY, m);
}

void ToolSession::paintShapes(QImage& surface, const ViewMapping& m) {
  // Nothing is painted while a shape is being drawn; drawShapes, used for export and print
  // targets, has no such check.
  if (!owner_.IsDrawing()) drawShapes(surface, m);
}

void ToolSession::drawShapes(QImage& target, const ViewMapping& m) {
  QtToolCanvas c(target, paintBox_);
  owner_.DrawShapes(c, m);
}

}  // namespace velmora::tools
