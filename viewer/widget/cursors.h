#pragma once
// The control's cursor numbers (the VCL numbers a host may pass, and the control's own MOVE 5
// and MAGNIFY 6) as Qt cursor shapes.

#include <Qt>

namespace velmora::viewer {

Qt::CursorShape cursorShapeOf(int number);

}  // namespace velmora::viewer
