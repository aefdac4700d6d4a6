#include "viewer/core/pointer_events.h"

namespace velmora::viewer {

PointerImagePoint pointerImagePoint(const SorvaneController& c, int x, int y) {
  PointerImagePoint p;
  if (!c.hasImage()) return p;
  const Point image = imagePixelAt(mappingOf(c.geometry()), x, y);
  p.ImageX = image.x;
  p.ImageY = image.y;
  p.ImageValue = imageValueAt(c.currentFrame(), image.x, image.y, c.image.Fields.RescaleSlope,
                              c.image.Fields.RescaleIntercept);
  return p;
}

void notePointerDown(SorvaneController& c, int button, int x, int y) {
  if (button == 1) c.pointer.LeftDown = true;
  c.pointer.DownX = x;
  c.pointer.DownY = y;
}

void notePointerMove(SorvaneController& c, int x, int y) {
  c.pointer.DownX = x;
  c.pointer.DownY = y;
}

void notePointerUp(SorvaneController& c, int button) {
  if (button == 1) c.pointer.LeftDown = false;
}

}  // namespace velmora::viewer
