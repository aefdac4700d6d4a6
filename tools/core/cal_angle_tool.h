#pragma once
// TCalAngleTool (code 5): the angle at a vertex between two legs, placed by three clicks
// (vertex, end of the first leg, end of the second leg); on a calibrated image the angle is the
// physical one (pixel spacing applied to each axis), otherwise in image pixel units.

#include <string>

#include "tools/core/calibration.h"
#include "tools/core/shape_tool.h"

namespace velmora::tools {

class TCalAngleTool : public ShapeTool<TCalAngleTool, TCalAngle, 5> {
 public:
  int Clicks = 0;  // clicks of the angle under construction, 0 when idle

  void BeginShape(int mode, ToolCanvas& c, MouseButton button, int X, int Y, const ViewMapping& m,
                  const ViewRect& r);
  void DragNewShape(int mode, ToolCanvas& c, int X, int Y, int PrevX, int PrevY,
                    const ViewMapping& m, const ViewRect& r);
  // After the third click: false after dropping an angle with a leg of zero length.
  bool EndShape(int mode, MouseButton button);
  void DeleteAll();

  // A leg of zero length keeps the previous value.
  static void ComputeAngle(TCalAngle& s, const Calibration& cal = {});
  // "90.00°"
  static std::string labelOf(const TCalAngle& s);
  void DrawAll(ToolCanvas& c, const ViewMapping& m, int key, Color lineColor, int lineWidth,
               const Calibration& cal);

  int HitPart(TCalAngle& s, int X, int Y, const ViewMapping& m);
  static int cursorFor(int) { return kCrSizeAll; }
  void drawOutline(ToolCanvas& c, const TCalAngle& s, const ViewMapping& m);
  void DragHandle(ToolCanvas& c, int listIndex, int X, int Y, int PrevX, int PrevY,
                  const ViewMapping& m, const ViewRect& r);
};

}  // namespace velmora::tools
