#pragma once
// The tool owner as the viewer's paint box drives it: the paint box's mouse events in their
// event encoding (buttons 1 left, 2 right, 3 middle; shift 1 for Shift alone), drawn on the
// widget's persistent surface, with the text editor window attached. The viewer's mouse modes
// call these in the order of its handlers.

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "tools/core/measure_tool.h"
#include "tools/qt/text_editor_form.h"

namespace velmora::tools {

MouseButton mouseButtonOf(int eventButton);

class ToolSession {
 public:
  // `paintBox` shows the surface and owns the editor window.
  explicit ToolSession(QWidget* paintBox);
  ~ToolSession();

  TMeasureTool& owner() { return owner_; }
  TextEditorForm* editor() const { return editor_; }

  // Mode 3 with the left button: the edited text box is selected while the editor is open,
  // else the shape under the point. Every mode with an image: a new shape's first press.
  void mouseDown(QImage& surface, int mode, int button, int shift, int X, int Y,
                 const ViewMapping& m, const ViewRect& r, bool hasImage);
  void mouseMove(QImage& surface, int mode, bool leftDown, int X, int Y, int PrevX, int PrevY,
                 const ViewMapping& m, const ViewRect& r, int columns, int rows, bool hasImage);
  void mouseUp(QImage& surface, int mode, int button, int X, int Y, const ViewMapping& m,
               const ViewRect& r, const TGlbParam& frame, bool hasImage);
  void doubleClick(QImage& surface, int mode, int downX, int downY, const ViewMapping& m);
  // The shapes onto the composed screen; nothing while a shape is being drawn.
  void paintShapes(QImage& surface, const ViewMapping& m);
  // The shapes onto an export bitmap or a print picture.
  void drawShapes(QImage& target, const ViewMapping& m);

 private:
  QPointer<QWidget> paintBox_;
  TMeasureTool owner_;
  QPointer<TextEditorForm> editor_;
};

}  // namespace velmora::tools
