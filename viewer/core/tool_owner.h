#pragma once
// The calls the viewer makes into its annotation tool owner (TMeasureTool): from the mouse
// modes 3 to 11, the paint, the transforms and the reset. The tools library supplies the owner;
// until one is attached the controller talks to a owner that holds no shapes.

#include "dicom/core/dcm_elem.h"
#include "viewer/core/glb_param.h"

namespace velmora::viewer {

// Where the image lies on the paint box, as every tool call receives it.
struct ToolView {
  PaintSurface* PaintBox = nullptr;
  int ViewLeft = 0;
  int ViewTop = 0;
  int ViewWidth = 0;
  int ViewHeight = 0;
  double Zoom = 1.0;
  double OriginX = 0.0;
  double OriginY = 0.0;
};

// A mouse point with its button (1 left, 2 right, 3 middle) and shift state (event encoding).
struct ToolPointer {
  int X = 0;
  int Y = 0;
  int Button = 0;
  int Shift = 0;
};

class ToolOwner {
 public:
  virtual ~ToolOwner() = default;
  // Mode 3.
  virtual void HitTestShapes(const ToolView& view, const ToolPointer& at) = 0;
  virtual void TrackMouse(const ToolView& view, int X, int Y, int PrevX, int PrevY, bool LeftDown,
                          int Rows, int Columns) = 0;
  virtual void EndEdit(const TGlbParam& param) = 0;
  // The text tool's editor is open: deselect every shape and select the box being edited.
  virtual bool TextEditorOpen() const = 0;
  virtual void SelectEditedTextBox() = 0;
  // Modes 4 to 11 (the tool whose code is `mode` acts).
  virtual void StartShape(const ToolView& view, int mode, const ToolPointer& at, double SrcWidth,
                          double SrcHeight) = 0;
  virtual void TrackShape(const ToolView& view, int mode, const ToolPointer& at, double SrcWidth,
                          double SrcHeight) = 0;
  virtual void FinishShape(const ToolView& view, int mode, const ToolPointer& at, double SrcWidth,
                           double SrcHeight, const TGlbParam& param) = 0;
  virtual bool IsDrawing() const = 0;
  // The paint.
  virtual void DrawShapes(const ToolView& view) = 0;
  // The transforms, with the record of the image before the change.
  virtual void FlipShapesH(const TGlbParam& param) = 0;
  virtual void FlipShapesV(const TGlbParam& param) = 0;
  virtual void RotateShapes180(const TGlbParam& param) = 0;
  virtual void RotateShapesCW90(const TGlbParam& param) = 0;
  virtual void RotateShapesCCW90(const TGlbParam& param) = 0;
  // The reset and a DICOM load.
  virtual void DeleteAllShapes() = 0;
  virtual void LoadCalibration(const dicom::TDcmDataSet* dataSet) = 0;
};

// An owner without shapes: every call does nothing.
class EmptyToolOwner final : public ToolOwner {
 public:
  void HitTestShapes(const ToolView&, const ToolPointer&) override {}
  void TrackMouse(const ToolView&, int, int, int, int, bool, int, int) override {}
  void EndEdit(const TGlbParam&) override {}
  bool TextEditorOpen() const override { return false; }
  void SelectEditedTextBox() override {}
  void StartShape(const ToolView&, int, const ToolPointer&, double, double) override {}
  void TrackShape(const ToolView&, int, const ToolPointer&, double, double) override {}
  void FinishShape(const ToolView&, int, const ToolPointer&, double, double,
                   const TGlbParam&) override {}
  bool IsDrawing() const override { return false; }
  void DrawShapes(const ToolView&) override {}
  void FlipShapesH(const TGlbParam&) override {}
  void FlipShapesV(const TGlbParam&) override {}
  void RotateShapes180(const TGlbParam&) override {}
  void RotateShapesCW90(const TGlbParam&) override {}
  void RotateShapesCCW90(const TGlbParam&) override {}
  void DeleteAllShapes() override {}
  void LoadCalibration(const dicom::TDcmDataSet*) override {}
};

}  // namespace velmora::viewer
