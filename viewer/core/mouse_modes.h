#pragma once
// The paint box's mouse handlers by mouse mode (ToolIndex): 0 pan, 1 window from an area,
// 2 magnifier, 3 edit shapes, 4-11 draw shapes (both through the tool owner), 12 area
// selection; and the mode and cursor members. The control fires OnMouseDown / OnMouseMove before
// the handler and OnMouseUp after it.

#include <cstdint>
#include <functional>

#include "viewer/core/sorvane_controller.h"

namespace velmora::viewer {

// A mouse input: point, button (1 left, 2 right, 3 middle; 0 for a move), the keys held
// (KeyModifier flags, tool_owner.h), and whether the left button is held.
struct MouseInput {
  int X = 0;
  int Y = 0;
  int Button = 0;
  unsigned Modifiers = kNoKeys;
  bool LeftHeld = false;
};

// OnSelectArea's corners (ordered, image pixels).
using SelectAreaHandler = std::function<void(int, int, int, int)>;

void PaintBox1MouseDown(SorvaneController& c, const MouseInput& in);
void PaintBox1MouseMove(SorvaneController& c, const MouseInput& in);
// `selectArea` is called at the end of an area selection (mode 12).
void PaintBox1MouseUp(SorvaneController& c, const MouseInput& in,
                      const SelectAreaHandler& selectArea);

// PaintBox1DblClick: with an image, the tools' double click at the last mouse-down (mode 3
// reopens a text box's editor, mode 11 ends a polygon).
void PaintBox1DblClick(SorvaneController& c);

// PanView: moves the view by the drag from (prevX, prevY) to (x, y), stopping at the edges.
void PanView(SorvaneController& c, int prevX, int prevY, int x, int y);

// ToolIndex put: 0, 1, 2 with their cursors; any other value mode 0. Ignored while a shape is
// drawn, as SelectTool.
void putToolIndex(SorvaneController& c, std::int32_t mode);
// SelectTool: every mode 0-12 with its cursor, others mode 0; ignored while a shape is drawn.
void SelectTool(SorvaneController& c, std::int32_t mode);
// SetCursor: the cursor of the table entry (0 default ... 16 "MAGNIFY"; others default).
void SetCursor(SorvaneController& c, std::int32_t CursorIndex);
// The cursor number of a SetCursor table entry.
int cursorOfTableIndex(std::int32_t CursorIndex);
// SetMagnify: zoom, size and frame colour of the glass; values that give no usable glass
// (zoom not in range, a side not 1..kMaxGlassSide) keep the previous glass.
void SetMagnify(SorvaneController& c, double Magnify, std::int32_t Width, std::int32_t Height,
                std::uint32_t MagFrameColor);

}  // namespace velmora::viewer
