#include "viewer/widget/measure_tool_owner.h"

#include "tools/qt/qt_tool_canvas.h"
#include "viewer/widget/paint_surface.h"

namespace velmora::viewer {

namespace {
tools::ViewMapping mappingOf(const ToolView& v) {
  return {v.OriginX, v.OriginY, v.ViewLeft, v.ViewTop, v.Zoom};
}
tools::ViewRect rectOf(const ToolView& v) {
  return {v.ViewLeft, v.ViewTop, v.ViewWidth, v.ViewHeight};
}
}  // namespace

MeasureToolOwner::MeasureToolOwner(QWidget* paintBox, std::function<void()> repaint)
    : session_(paintBox), paintBox_(paintBox) {
  measure().Repaint = std::move(repaint);
}

template <class F>
void MeasureToolOwner::onSurface(const ToolView& view, F&& f) {
  if (view.PaintBox == nullptr) return;
  tools::QtToolCanvas canvas(view.PaintBox->image(), paintBox_);
  f(canvas);
  view.PaintBox->show();
}

void MeasureToolOwner::HitTestShapes(const ToolView& view, const ToolPointer& at) {
  prev_ = {at.X, at.Y};
  onSurface(view, [&](tools::ToolCanvas& c) {
    measure().HitTestShapes(c, at.Shift == 1, at.X, at.Y, mappingOf(view));
  });
}

void MeasureToolOwner::TrackMouse(const ToolView& view, int X, int Y, int PrevX, int PrevY,
                                  bool LeftDown, int Rows, int Columns) {
  onSurface(view, [&](tools::ToolCanvas& c) {
    measure().TrackMouse(c, LeftDown, X, Y, PrevX, PrevY, mappingOf(view), rectOf(view), Columns,
                         Rows);
  });
}

void MeasureToolOwner::EndEdit(const TGlbParam& param) { measure().EndEdit(param); }

bool MeasureToolOwner::TextEditorOpen() const {
  return const_cast<MeasureToolOwner*>(this)->measure().TextEditorOpen();
}

void MeasureToolOwner::SelectEditedTextBox() { measure().SelectEditedText(); }

void MeasureToolOwner::StartShape(const ToolView& view, int mode, const ToolPointer& at, double,
                                  double) {
  prev_ = {at.X, at.Y};
  onSurface(view, [&](tools::ToolCanvas& c) {
    measure().StartShape(mode, c, tools::mouseButtonOf(at.Button), at.X, at.Y, mappingOf(view),
                         rectOf(view));
  });
}

void MeasureToolOwner::TrackShape(const ToolView& view, int mode, const ToolPointer& at, double,
                                  double) {
  onSurface(view, [&](tools::ToolCanvas& c) {
    measure().TrackShape(mode, c, at.X, at.Y, prev_.x, prev_.y, mappingOf(view), rectOf(view));
  });
  prev_ = {at.X, at.Y};
}

void MeasureToolOwner::FinishShape(const ToolView& view, int mode, const ToolPointer& at, double,
                                   double, const TGlbParam& param) {
  onSurface(view, [&](tools::ToolCanvas& c) {
    measure().FinishShape(mode, c, tools::mouseButtonOf(at.Button), at.X, at.Y, mappingOf(view),
                          rectOf(view), param);
  });
}

bool MeasureToolOwner::IsDrawing() const {
  return const_cast<MeasureToolOwner*>(this)->measure().IsDrawing();
}

void MeasureToolOwner::DrawShapes(const ToolView& view) {
  if (view.PaintBox == nullptr) return;
  tools::QtToolCanvas canvas(view.PaintBox->image(), paintBox_);
  measure().DrawShapes(canvas, mappingOf(view));
}

void MeasureToolOwner::FlipShapesH(const TGlbParam& p) { measure().FlipShapesH(p); }
void MeasureToolOwner::FlipShapesV(const TGlbParam& p) { measure().FlipShapesV(p); }
void MeasureToolOwner::RotateShapes180(const TGlbParam& p) { measure().RotateShapes180(p); }
void MeasureToolOwner::RotateShapesCW90(const TGlbParam& p) { measure().RotateShapesCW90(p); }
void MeasureToolOwner::RotateShapesCCW90(const TGlbParam& p) { measure().RotateShapesCCW90(p); }

void MeasureToolOwner::DeleteAllShapes() {
  measure().DeleteAllShapes();
  // A reset drops the image: its spacing must not measure the next one.
  measure().ResetCalibration();
}

void MeasureToolOwner::LoadCalibration(const dicom::TDcmDataSet* dataSet) {
  measure().LoadCalibration(const_cast<dicom::TDcmDataSet*>(dataSet));
}

void MeasureToolOwner::DoubleClick(const ToolView& view, int mode, int downX, int downY) {
  onSurface(view, [&](tools::ToolCanvas& c) {
    measure().DoubleClick(mode, c, downX, downY, mappingOf(view));
  });
}

}  // namespace velmora::viewer
