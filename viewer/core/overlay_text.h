#pragma once
// The overlay text switch (ScreenTextOn).

#include "viewer/core/sorvane_controller.h"

namespace velmora::viewer {

// Overlay text on or off, then the view is rendered again.
void ScreenTextOn(SorvaneController& c, bool IsOn);

}  // namespace velmora::viewer
