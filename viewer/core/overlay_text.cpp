#include "viewer/core/overlay_text.h"

namespace velmora::viewer {

void ScreenTextOn(SorvaneController& c, bool IsOn) {
  c.view.ShowScreenText = IsOn;
  c.SetGrayWidthCenter();
}

}  // namespace velmora::viewer
