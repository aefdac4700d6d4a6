#pragma once
// A tool owner that records every call the viewer makes, as text, e.g.
// "Down 4 10 20 1 0 100x100" (kind, mode, point, button 1 left 2 right 3 middle, keys, the
// image's columns x rows or "none") or "Move 4 12 22 10 20 1 100x100" (point, previous point,
// left button down).

#include <string>
#include <vector>

#include "viewer/core/tool_owner.h"

namespace velmora::viewer::testing {

class RecordingToolOwner final : public ToolOwner {
 public:
  void mouse(const ToolView&, int mode, const ToolEvent& e, const TGlbParam* image) override {
    const std::string size =
        image ? std::to_string(image->Columns) + "x" + std::to_string(image->Rows) : "none";
    static const char* const kinds[] = {"Down", "Move", "Up", "DoubleClick"};
    const char* kind = kinds[static_cast<int>(e.kind)];
    if (e.kind == ToolEventKind::Move)
      log(kind, {mode, e.X, e.Y, e.PrevX, e.PrevY, e.LeftDown ? 1 : 0}, size);
    else
      log(kind, {mode, e.X, e.Y, static_cast<int>(e.button), static_cast<int>(e.modifiers)}, size);
  }
  bool IsDrawing() const override { return drawing; }
  void DrawShapes(const ToolView&) override { ++draws; }
  void transform(ShapeTransform t, const TGlbParam& p) override {
    static const char* const names[] = {"FlipShapesH", "FlipShapesV", "RotateShapes180",
                                        "RotateShapesCW90", "RotateShapesCCW90"};
    log(names[static_cast<int>(t)], {p.Columns, p.Rows});
  }
  void reset() override { log("Reset", {}); }
  void LoadCalibration(const dicom::TDcmDataSet*) override { log("LoadCalibration", {}); }

  std::vector<std::string> calls;
  // When set, calls are logged there instead (to interleave them with the host's events).
  std::vector<std::string>* shared = nullptr;
  int draws = 0;
  bool drawing = false;

 private:
  void log(const char* name, std::initializer_list<int> values, const std::string& tail = {}) {
    std::string s = name;
    for (int v : values) s += " " + std::to_string(v);
    if (!tail.empty()) s += " " + tail;
    (shared ? *shared : calls).push_back(s);
  }
};

}  // namespace velmora::viewer::testing
