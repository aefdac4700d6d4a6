/*
 * Turns a right-button drag into successive window widths and centres. press records the position
 * and starts the drag, move applies the clamped difference to the stored window, and release ends
 * the drag. Positions are kept tripled.
 */
#include "workstation/core/window_drag.h"

#include <algorithm>
#include <cmath>

namespace velmora::workstation {

void WindowDrag::press(int button, int x, int y) {
  if (button == kRightButton) dragging_ = true;
  lastX3_ = 3 * x;
  lastY3_ = 3 * y;
}

std::optional<ViewWindow> WindowDrag::move(int x, int y) {
  if (!dragging_) return std::nullopt;
  // Example: moving from x=10 to x=12 gives dX = 30 - 36 = -6, so the centre rises by 6.
  std::int32_t dX = lastX3_ - 3 * x;
  std::int32_t dY = lastY3_ - 3 * y;
  lastX3_ = 3 * x;
  lastY3_ = 3 * y;
  // Clamping limits one move to 64 units, however far the mouse jumped.
  dX = std::clamp(dX, -64, 64);
  dY = std::clamp(dY, -64, 64);
  window_.centre -= dX;
  window_.width -= dY;
  if (window_.width < 10.0) window_.width = 10.0;
  return window_;
}

void WindowDrag::release(int button) {
  if (button == kRightButton) dragging_ = false;
}

int trackBarPosition(double value, int minimum, int maximum) {
  const double t = std::trunc(value);
  if (!(t >= minimum)) return minimum;  // NaN too
  if (t > maximum) return maximum;
  return static_cast<int>(t);
}

}  // namespace velmora::workstation
