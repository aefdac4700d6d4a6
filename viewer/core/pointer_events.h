#pragma once
// What the mouse events report besides the paint-box point: the image pixel under it and, on
// mouse moves, its value.

#include <cstdint>

#include "viewer/core/sorvane_controller.h"

namespace velmora::viewer {

struct PointerImagePoint {
  std::int32_t ImageX = 0;
  std::int32_t ImageY = 0;
  std::int32_t ImageValue = 0;  // mouse move only
};

// The Shift argument of the mouse events: 1 when of Shift, Alt and Ctrl only Shift is down,
// 2 only Alt, 3 only Ctrl, else 0.
int eventShiftOf(unsigned modifiers);

// ImageX / ImageY (0, 0 without an image) and the value under them (0 outside the image).
PointerImagePoint pointerImagePoint(const SorvaneController& c, int x, int y);

}  // namespace velmora::viewer
