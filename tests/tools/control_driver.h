#pragma once
// What the driver programs share: the viewer control created as a host creates it, off screen.

#include <cstdlib>

#include "viewer/component/tsorvane.h"

namespace velmora::tools {

// Qt runs off screen unless the caller chose a platform; call before creating the application.
inline void preferOffscreen() {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// A new control held through its interface; the returned object stays owned by `control`.
inline viewer::TSorvane* createControl(platform::ComPtr<viewer::ISorvane>& control) {
  auto* sorvane = new viewer::TSorvane;
  *control.put() = static_cast<viewer::ISorvane*>(sorvane);
  return sorvane;
}

}  // namespace velmora::tools
