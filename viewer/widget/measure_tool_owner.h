#pragma once
// The viewer's one adapter to its annotation tools: TMeasureTool with its text editor window,
// drawing on the widget's persistent surface, driven by the controller's typed mouse events,
// paint, transforms and reset.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "tools/core/measure_tool.h"
#include "tools/qt/text_editor_form.h"
#include "viewer/core/tool_owner.h"

namespace velmora::viewer {

class MeasureToolOwner final : public ToolOwner {
 public:
  // `paintBox` shows the surface and owns the editor window; `repaint` composes and shows the
  // view.
  MeasureToolOwner(QWidget* paintBox, std::function<void()> repaint);
  ~MeasureToolOwner() override;
  MeasureToolOwner(const MeasureToolOwner&) = delete;
  MeasureToolOwner& operator=(const MeasureToolOwner&) = delete;

  tools::TMeasureTool& measure() { return measure_; }
  tools::TextEditorForm* editor() const { return editor_; }

  void mouse(const ToolView& view, int mode, const ToolEvent& event,
             const TGlbParam* image) override;
  bool IsDrawing() const override { return measure_.IsDrawing(); }
  void DrawShapes(const ToolView& view) override;
  void transform(ShapeTransform t, const TGlbParam& before) override;
  void reset() override;
  void LoadCalibration(const dicom::TDcmDataSet* dataSet) override;

 private:
  QPointer<QWidget> paintBox_;
  tools::TMeasureTool measure_;
  QPointer<tools::TextEditorForm> editor_;
};

}  // namespace velmora::viewer
