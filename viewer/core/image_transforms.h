#pragma once
// The transform members: Invert, FlipH, FlipV, CW180, CW90, CCW90 on every frame of the image,
// the shapes turned with them, then the view rebuilt and rendered. Nothing happens without rows
// and columns.

#include "viewer/core/sorvane_controller.h"

namespace velmora::viewer {

void Invert(SorvaneController& c);
void FlipH(SorvaneController& c);
void FlipV(SorvaneController& c);
void CW180(SorvaneController& c);
void CW90(SorvaneController& c);
void CCW90(SorvaneController& c);

}  // namespace velmora::viewer
