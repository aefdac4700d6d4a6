/*
 * Adapts the viewer's typed tool events to a TMeasureTool. Each call wraps the view's paint
 * surface in a QtToolCanvas and turns the view's origin, view rectangle and zoom into the tool's
 * mapping before passing the call on. The constructor wires the repaint callback and a text editor
 * window parented to the paint box into the tool, and the destructor unhooks them again. Mouse
 * events split by kind, and only select mode adds the selection and text-editing steps.
 */
#include "viewer/widget/measure_tool_owner.h"

#include "tools/qt/qt_tool_canvas.h"
#include "viewer/widget/paint_surface.h"

namespace velmora::viewer {

namespace {

// The tool's mapping takes the image origin, the view's top-left corner and the zoom, in that
// order.
tools::ViewMapping mappingOf(const ToolView& v) {
  return {v.OriginX, v.OriginY, v.ViewLeft, v.ViewTop, v.Zoom};
}

tools::ViewRect rectOf(const ToolView& v) {
  return {v.ViewLeft, v.ViewTop, v.ViewWidth, v.ViewHeight};
}

// Any button the tool does not name, including no button, becomes Other.
tools::MouseButton buttonOf(ToolButton b) {
  switch (b) {
    case ToolButton::Left:
      return tools::MouseButton::Left;
    case ToolButton::Right:
      return tools::MouseButton::Right;
    case ToolButton::Middle:
      return tools::MouseButton::Middle;
    default:
      return tools::MouseButton::Other;
  }
}

}  // namespace

MeasureToolOwner::MeasureToolOwner(QWidget* paintBox, std::function<void()> repaint)
    : paintBox_(paintBox), editor_(new tools::TextEditorForm(paintBox)) {
  measure_.Repaint = std::move(repaint);
  measure_.TextTool.Editor = editor_;
  // The callback captures `this`, which is why the destructor clears it before the owner goes
  // away.
  editor_->onDeactivate = [this] { measure_.TextTool.EditorDeactivate(); };
}

// The tool's raw pointer to the editor is cleared first. editor_ is a QPointer, so if the paint
// box has already destroyed the editor window, it reads null and is skipped.
MeasureToolOwner::~MeasureToolOwner() {
  measure_.TextTool.Editor = nullptr;
  if (editor_) editor_->onDeactivate = nullptr;
}

// `image` is null when no image is loaded. Selection and tracking still run, but no shape is
// started, tracked or finished.
void MeasureToolOwner::mouse(const ToolView& view, int mode, const ToolEvent& e,
                             const TGlbParam* image) {
  // Without a surface there is nothing to draw on, so the event is dropped.
  if (view.PaintBox == nullptr) return;
  tools::QtToolCanvas c(view.PaintBox->image(), paintBox_);
  const tools::ViewMapping m = mappingOf(view);
  const tools::ViewRect r = rectOf(view);
  const tools::MouseButton button = buttonOf(e.button);
  const bool select = mode == tools::kSelectMode;
  switch (e.kind) {
    case ToolEventKind::Down:
      // A left press in select mode either selects the text in the open editor or hit-tests the
      // shapes, passing the Shift state.
      if (select && e.left()) {
        if (measure_.TextEditorOpen())
          measure_.SelectEditedText();
        else
          measure_.HitTestShapes(c, e.shift(), e.X, e.Y, m);
      }
      if (image) measure_.StartShape(mode, c, button, e.X, e.Y, m, r);
      break;
    case ToolEventKind::Move:
      // Without an image, TrackMouse gets a 0 x 0 image size.
      if (select)
        measure_.TrackMouse(c, e.LeftDown, e.X, e.Y, e.PrevX, e.PrevY, m, r,
                            image ? image->Columns : 0, image ? image->Rows : 0);
      if (image) measure_.TrackShape(mode, c, e.X, e.Y, e.PrevX, e.PrevY, m, r);
      break;
    case ToolEventKind::Up:
      // Without an image, EndEdit gets a default-constructed TGlbParam.
      if (select && e.left()) measure_.EndEdit(image ? *image : TGlbParam{});
      if (image) measure_.FinishShape(mode, c, button, e.X, e.Y, m, r, *image);
      break;
    case ToolEventKind::DoubleClick:
      // Double clicks reach the tool in every mode, with or without an image.
      measure_.DoubleClick(mode, c, e.X, e.Y, m);
      break;
  }
  // The surface is shown once after every event kind, whatever the tool drew.
  view.PaintBox->show();
}

void MeasureToolOwner::DrawShapes(const ToolView& view) {
  if (view.PaintBox == nullptr) return;
  tools::QtToolCanvas canvas(view.PaintBox->image(), paintBox_);
  measure_.DrawShapes(canvas, mappingOf(view));
}

// Passes `before` unchanged to the matching shape transform; any value outside the five cases does
// nothing.
void MeasureToolOwner::transform(ShapeTransform t, const TGlbParam& before) {
  switch (t) {
    case ShapeTransform::FlipH:
      measure_.FlipShapesH(before);
      break;
    case ShapeTransform::FlipV:
      measure_.FlipShapesV(before);
      break;
    case ShapeTransform::Rotate180:
      measure_.RotateShapes180(before);
      break;
    case ShapeTransform::RotateCW90:
      measure_.RotateShapesCW90(before);
      break;
    case ShapeTransform::RotateCCW90:
      measure_.RotateShapesCCW90(before);
      break;
  }
}

// Clears all shapes first, then the calibration.
void MeasureToolOwner::reset() {
  measure_.DeleteAllShapes();
  measure_.ResetCalibration();
}

void MeasureToolOwner::LoadCalibration(const dicom::TDcmDataSet* dataSet) {
  measure_.LoadCalibration(dataSet);
}

}  // namespace velmora::viewer
