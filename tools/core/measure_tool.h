#pragma once
// TMeasureTool: the one object through which the viewer reaches its annotation and measurement
// shapes. It owns the eight tools, the annotation pen and font, the calibration, one z-order
// across all shapes (key 0 is the front), the selection and the state of a dragged shape, and
// routes mouse, paint, transform and delete requests to the tools.
//
// Mouse modes 4..11 draw with the tool of the same code; mode 3 selects, moves and edits.
// Callers pass the paint box (a ToolCanvas), the view mapping and the view rectangle.

#include <functional>

#include "dicom/core/dcm_elem.h"
#include "tools/core/arrow_tool.h"
#include "tools/core/cal_angle_tool.h"
#include "tools/core/cal_len_tool.h"
#include "tools/core/calibration.h"
#include "tools/core/ellipse_tool.h"
#include "tools/core/glb_param.h"
#include "tools/core/line_tool.h"
#include "tools/core/polygon_tool.h"
#include "tools/core/rectangle_tool.h"
#include "tools/core/text_tool.h"
#include "tools/core/tool_canvas.h"

namespace velmora::tools {

// Tool codes, equal to the viewer's mouse modes.
inline constexpr int kSelectMode = 3;
inline constexpr int kLengthCode = 4;
inline constexpr int kAngleCode = 5;
inline constexpr int kLineCode = 6;
inline constexpr int kArrowCode = 7;
inline constexpr int kRectangleCode = 8;
inline constexpr int kEllipseCode = 9;
inline constexpr int kTextCode = 10;
inline constexpr int kPolygonCode = 11;
inline constexpr int kNoTool = -1;

class TMeasureTool {
 public:
  TMeasureTool();
  TMeasureTool(const TMeasureTool&) = delete;
  TMeasureTool& operator=(const TMeasureTool&) = delete;

  // The annotation pen and font every shape is drawn with.
  Color LineColor = kClYellow;
  int LineWidth = 1;
  ToolFont Font;

  // The calibration of the current image (Pixel Spacing), the one the length labels and the
  // box statistics use.
  Calibration PixelCalibration;

  // The shape hit by the last mouse-down of mode 3.
  int HitTool = kNoTool;
  int HitIndex = -1;
  int HitPart = 0;

  TCalLenTool CalLenTool;
  TCalAngleTool AngleTool;
  TLineTool LineTool;
  TArrowTool ArrowTool;
  TRectangleTool RectangleTool;
  TEllipseTool EllipseTool;
  TTextTool TextTool;
  TPolygonTool PolygonTool;

  // Repaint of the view (the paint box's paint handler); set by the viewer.
  std::function<void()> Repaint;

  // Calibration from the data set's first (0028,0030), nested elements included; the data
  // set's cursor stays where it was. 0 done; -1 for a missing or empty data set or a value
  // that does not convert. Whatever the outcome the tools never keep another image's spacing:
  // without a usable value they are uncalibrated.
  int LoadCalibration(const dicom::TDcmDataSet* dataSet);
  // Uncalibrated (a load that is not DICOM, a reset).
  void ResetCalibration();
  void SetCalibration(bool calibrated, double spacing1, double spacing2);

  // Drawing a new shape: every mouse-down, move and up while an image is loaded.
  void StartShape(int mode, ToolCanvas& paintBox, MouseButton button, int X, int Y,
                  const ViewMapping& m, const ViewRect& r);
  void TrackShape(int mode, ToolCanvas& paintBox, int X, int Y, int PrevX, int PrevY,
                  const ViewMapping& m, const ViewRect& r);
  void FinishShape(int mode, ToolCanvas& paintBox, MouseButton button, int X, int Y,
                   const ViewMapping& m, const ViewRect& r, const TGlbParam& frame);
  // A shape is under construction (the view draws no shapes and keeps its mode meanwhile).
  bool IsDrawing() const;

  // Mode 3: selection on the left mouse-down, drag or hover on moves, tidying on the mouse-up.
  void HitTestShapes(ToolCanvas& paintBox, bool shift, int X, int Y, const ViewMapping& m);
  void TrackMouse(ToolCanvas& paintBox, bool leftDown, int X, int Y, int PrevX, int PrevY,
                  const ViewMapping& m, const ViewRect& r, int columns, int rows);
  void EndEdit(const TGlbParam& frame);
  void MoveShapes(ToolCanvas& paintBox, int X, int Y, int PrevX, int PrevY, const ViewMapping& m,
                  int columns, int rows);

  int ShapeCount() const;
  void DeleteAllShapes();
  void DeleteSelectedShapes();
  void SelectAllShapes();
  void DeselectAllShapes();
  void BringKeysForward(int k, bool atOrBelow);
  void CloseKeyGap(int k);

  // Every shape, back to front, in the annotation pen and font; on screen, into an export or a
  // print surface alike.
  void DrawShapes(ToolCanvas& canvas, const ViewMapping& m);

  // Every shape follows the image; `before` describes the image before the change.
  void RotateShapesCW90(const TGlbParam& before);
  void RotateShapesCCW90(const TGlbParam& before);
  void RotateShapes180(const TGlbParam& before);
  void FlipShapesH(const TGlbParam& before);
  void FlipShapesV(const TGlbParam& before);

  // The double click of the paint box. Mode 3: opens the editor of the front-most selected
  // text box under (downX, downY), the point of the last mouse-down; true when one opened.
  // Mode 11: ends the polygon under construction. Other modes: nothing.
  bool DoubleClick(int mode, ToolCanvas& paintBox, int downX, int downY, const ViewMapping& m);
  // While the text editor is open a mode-3 mouse-down selects the edited box instead.
  bool TextEditorOpen() const { return TextTool.editorOpen(); }
  void SelectEditedText();

  // The annotation pen and font; a width below 1 draws 1 pixel.
  void SetAnnoAppear(int lineWidth, Color lineColor, const ToolFont& font);

 private:
  template <class F>
  void forEachTool(F&& f);
  void afterDeletion();
  void renumberKeys();
  void repaint();
  int penWidth() const { return LineWidth < 1 ? 1 : LineWidth; }
  // The hit shape's key and selection, through its tool and index; null when gone.
  ShapeHead* hitShape();
};

}  // namespace velmora::tools
