#pragma once
// The overlay text (DrawScreenText's texts) and its switch (ScreenTextOn). The texts are made
// here; the widget draws them at their places (viewer/widget/overlay_painter.h).

#include <string>
#include <vector>

#include "viewer/core/sorvane_controller.h"

namespace velmora::viewer {

struct ScreenTextLines {
  // Top-left lines 0 to 6 (line 4 empty): model, "Ex: ", "Se: ", "Im: ", size, frame.
  std::u16string topLeft[7];
  // Top-right lines 0 to 2, right-aligned: institution, patient name, patient ID.
  std::u16string topRight[3];
  // Bottom left: "W = ...  L = ..." in rescaled units.
  std::u16string window;
  // CT or MR: lines 6, 5, 4 and 3 counted up from the bottom, in that order; a value that is not
  // a number ends the list there.
  std::vector<std::u16string> modalityLines;
};

ScreenTextLines overlayTexts(const SorvaneController& c);

// Overlay text on or off, then the view is rendered again.
void ScreenTextOn(SorvaneController& c, bool IsOn);

}  // namespace velmora::viewer
