/*
 * Turns mouse event data into the values the events report: the modifier keys become a Shift code,
 * and a paint-box point becomes an image pixel and its value.
 */
#include "viewer/core/pointer_events.h"

#include "viewer/core/frame_values.h"

namespace velmora::viewer {

int eventShiftOf(unsigned modifiers) {
  // Only Shift, Alt and Ctrl are looked at, and any two of them together give 0. For example,
  // Shift+Ctrl gives 0.
  switch (modifiers & (kShiftKey | kAltKey | kCtrlKey)) {
    case kShiftKey:
      return 1;
    case kAltKey:
      return 2;
    case kCtrlKey:
      return 3;
    default:
      return 0;
  }
}

PointerImagePoint pointerImagePoint(const SorvaneController& c, int x, int y) {
  PointerImagePoint p;
  if (!c.hasImage()) return p;
  // The point is mapped through the current view geometry, and the value is read from the current
  // frame through GrayOutputOf.
  const Point image = imagePixelAt(mappingOf(c.geometry()), x, y);
  p.ImageX = image.x;
  p.ImageY = image.y;
  p.ImageValue = imageValueAt(c.currentFrame(), image.x, image.y, GrayOutputOf(c.image));
  return p;
}

}  // namespace velmora::viewer
