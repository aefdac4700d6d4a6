#pragma once
// A tool owner that records every call the viewer makes, as text, e.g. "StartShape 4 10 20 1 0".

#include <string>
#include <vector>

#include "viewer/core/tool_owner.h"

namespace velmora::viewer::testing {

class RecordingToolOwner final : public ToolOwner {
 public:
  void HitTestShapes(const ToolView&, const ToolPointer& at) override {
    log("HitTestShapes", {at.X, at.Y, at.Button, at.Shift});
  }
  void TrackMouse(const ToolView&, int X, int Y, int PrevX, int PrevY, bool LeftDown, int Rows,
                  int Columns) override {
    log("TrackMouse", {X, Y, PrevX, PrevY, LeftDown ? 1 : 0, Rows, Columns});
  }
  void EndEdit(const TGlbParam& p) override { log("EndEdit", {p.Columns, p.Rows}); }
  bool TextEditorOpen() const override { return editorOpen; }
  void SelectEditedTextBox() override { log("SelectEditedTextBox", {}); }
  void StartShape(const ToolView&, int mode, const ToolPointer& at, double, double) override {
    log("StartShape", {mode, at.X, at.Y, at.Button, at.Shift});
  }
  void TrackShape(const ToolView&, int mode, const ToolPointer& at, double, double) override {
    log("TrackShape", {mode, at.X, at.Y});
  }
  void FinishShape(const ToolView&, int mode, const ToolPointer& at, double, double,
                   const TGlbParam&) override {
    log("FinishShape", {mode, at.X, at.Y, at.Button});
  }
  bool IsDrawing() const override { return drawing; }
  void DrawShapes(const ToolView&) override { ++draws; }
  void FlipShapesH(const TGlbParam& p) override { log("FlipShapesH", {p.Columns, p.Rows}); }
  void FlipShapesV(const TGlbParam& p) override { log("FlipShapesV", {p.Columns, p.Rows}); }
  void RotateShapes180(const TGlbParam& p) override { log("RotateShapes180", {p.Columns, p.Rows}); }
  void RotateShapesCW90(const TGlbParam& p) override {
    log("RotateShapesCW90", {p.Columns, p.Rows});
  }
  void RotateShapesCCW90(const TGlbParam& p) override {
    log("RotateShapesCCW90", {p.Columns, p.Rows});
  }
  void DeleteAllShapes() override { log("DeleteAllShapes", {}); }
  void LoadCalibration(const dicom::TDcmDataSet*) override { log("LoadCalibration", {}); }

  std::vector<std::string> calls;
  int draws = 0;
  bool drawing = false;
  bool editorOpen = false;

 private:
  void log(const char* name, std::initializer_list<int> values) {
    std::string s = name;
    for (int v : values) s += " " + std::to_string(v);
    calls.push_back(s);
  }
};

}  // namespace velmora::viewer::testing
