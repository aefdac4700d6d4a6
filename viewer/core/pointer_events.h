#pragma once
// What the mouse events report besides the paint-box point: the image pixel under it and, on
// mouse moves, its value. The paint box's last mouse-down / mouse-move point and the left button.

#include <cstdint>

#include "viewer/core/sorvane_controller.h"

namespace velmora::viewer {

struct PointerImagePoint {
  std::int32_t ImageX = 0;
  std::int32_t ImageY = 0;
  std::int32_t ImageValue = 0;  // mouse move only
};

// ImageX / ImageY (0, 0 without an image) and the value under them (0 outside the image).
PointerImagePoint pointerImagePoint(const SorvaneController& c, int x, int y);

// Record of the raw mouse steps every mode shares (button 1 is the left button).
void notePointerDown(SorvaneController& c, int button, int x, int y);
void notePointerMove(SorvaneController& c, int x, int y);
void notePointerUp(SorvaneController& c, int button);

}  // namespace velmora::viewer
