#pragma once
// The viewer's tool owner: the annotation tools (TMeasureTool with its text editor window)
// drawing on the widget's persistent surface, called by the controller's mouse modes, paint,
// transforms and annotation members.

#include <QPointer>
#include <QWidget>

#include "tools/qt/tool_session.h"
#include "viewer/core/tool_owner.h"

namespace velmora::viewer {

class MeasureToolOwner final : public ToolOwner {
 public:
  // `paintBox` shows the surface; `repaint` composes and shows the view.
  MeasureToolOwner(QWidget* paintBox, std::function<void()> repaint);

  tools::TMeasureTool& measure() { return session_.owner(); }
  tools::ToolSession& session() { return session_; }

  void HitTestShapes(const ToolView& view, const ToolPointer& at) override;
  void TrackMouse(const ToolView& view, int X, int Y, int PrevX, int PrevY, bool LeftDown,
                  int Rows, int Columns) override;
  void EndEdit(const TGlbParam& param) override;
  bool TextEditorOpen() const override;
  void SelectEditedTextBox() override;
  void StartShape(const ToolView& view, int mode, const ToolPointer& at, double SrcWidth,
                  double SrcHeight) override;
  void TrackShape(const ToolView& view, int mode, const ToolPointer& at, double SrcWidth,
                  double SrcHeight) override;
  void FinishShape(const ToolView& view, int mode, const ToolPointer& at, double SrcWidth,
                   double SrcHeight, const TGlbParam& param) override;
  bool IsDrawing() const override;
  void DrawShapes(const ToolView& view) override;
  void FlipShapesH(const TGlbParam& param) override;
  void FlipShapesV(const TGlbParam& param) override;
  void RotateShapes180(const TGlbParam& param) override;
  void RotateShapesCW90(const TGlbParam& param) override;
  void RotateShapesCCW90(const TGlbParam& param) override;
  void DeleteAllShapes() override;
  void LoadCalibration(const dicom::TDcmDataSet* dataSet) override;

  // The paint box's double click (mode 3 reopens a text box's editor, mode 11 ends a polygon).
  void DoubleClick(const ToolView& view, int mode, int downX, int downY);

 private:
  // Draws through `f` on the view's surface and shows what was drawn.
  template <class F>
  void onSurface(const ToolView& view, F&& f);

  tools::ToolSession session_;
  QPointer<QWidget> paintBox_;
  tools::Point prev_;  // the mouse at the previous down or move, for the inverted feedback
};

}  // namespace velmora::viewer
