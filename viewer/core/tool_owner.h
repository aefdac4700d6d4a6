#pragma once
// The one road from the viewer to its annotation tools (TMeasureTool): the paint box's mouse
// events as small typed events, the paint, the transforms, the reset and a DICOM load. The tools
// library supplies the owner; until one is attached the controller talks to an owner that holds
// no shapes.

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

enum class ToolEventKind { Down, Move, Up, DoubleClick };
enum class ToolButton { None, Left, Right, Middle };

// Keys held during a mouse event, as flags.
enum KeyModifier : unsigned {
  kNoKeys = 0,
  kShiftKey = 1,
  kAltKey = 2,
  kCtrlKey = 4,
};

// One mouse event of the paint box: what happened, with which button (None for a move), the
// keys held, the point, and the pointer state the handler saw before it.
struct ToolEvent {
  ToolEventKind kind = ToolEventKind::Move;
  ToolButton button = ToolButton::None;
  unsigned modifiers = kNoKeys;
  int X = 0;
  int Y = 0;
  int PrevX = 0;  // the point of the previous down or move
  int PrevY = 0;
  bool LeftDown = false;  // the left button went down on the paint box and is not released

  bool shift() const { return (modifiers & kShiftKey) != 0; }
  bool left() const { return button == ToolButton::Left; }
};

// The transforms that the shapes follow.
enum class ShapeTransform { FlipH, FlipV, Rotate180, RotateCW90, RotateCCW90 };

class ToolOwner {
 public:
  virtual ~ToolOwner() = default;
  // Every mouse event in mouse mode `mode`: mode 3 selects, drags and tidies shapes, modes 4-11
  // draw them (while an image is shown: `image` not null), the double click reopens a text box
  // (mode 3) or ends a polygon (mode 11).
  virtual void mouse(const ToolView& view, int mode, const ToolEvent& event,
                     const TGlbParam* image) = 0;
  // A shape is under construction.
  virtual bool IsDrawing() const = 0;
  // Every shape onto view.PaintBox (the screen, an export or a print picture).
  virtual void DrawShapes(const ToolView& view) = 0;
  // Every shape follows the image; `before` describes the image before the change.
  virtual void transform(ShapeTransform t, const TGlbParam& before) = 0;
  // A new image: every shape goes, and the calibration.
  virtual void reset() = 0;
  // The calibration of a DICOM image from its data set.
  virtual void LoadCalibration(const dicom::TDcmDataSet* dataSet) = 0;
};

// An owner without shapes: every call does nothing.
class EmptyToolOwner final : public ToolOwner {
 public:
  void mouse(const ToolView&, int, const ToolEvent&, const TGlbParam*) override {}
  bool IsDrawing() const override { return false; }
  void DrawShapes(const ToolView&) override {}
  void transform(ShapeTransform, const TGlbParam&) override {}
  void reset() override {}
  void LoadCalibration(const dicom::TDcmDataSet*) override {}
};

}  // namespace velmora::viewer
