#pragma once
// The gray window members and the palettes of the display: SetWindowWidthCenter,
// GetWindowWidthCenter, and ApplyGrayPalette / ApplyPseudoPalette / ApplyTablePalette for the
// palette members.

#include <cstdint>
#include <span>

#include "viewer/core/sorvane_controller.h"

namespace velmora::viewer {

struct WindowWidthCenter {
  double WindowWidth = 0.0;
  double WindowCenter = 0.0;
};

// Stores the window (stored pixel units, no check) and renders.
void SetWindowWidthCenter(SorvaneController& c, float WindowWidth, float WindowCenter);
WindowWidthCenter GetWindowWidthCenter(const SorvaneController& c);

// The palettes of the 8-bit display pictures. A pseudo-colour type outside 0-5 fails and changes
// nothing; on RGB images the pictures have no palette and nothing changes (still success).
void ApplyGrayPalette(SorvaneController& c);
ViewerResult ApplyPseudoPalette(SorvaneController& c, int ColorType);
ViewerResult ApplyTablePalette(SorvaneController& c, std::span<const std::int32_t> RTable,
                               std::span<const std::int32_t> GTable,
                               std::span<const std::int32_t> BTable);

}  // namespace velmora::viewer
