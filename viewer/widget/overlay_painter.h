#pragma once
// DrawScreenText: the overlay text over the image, black, then white one pixel right and lower,
// in the control's font (with fallbacks that hold Chinese glyphs).

#include <QFont>
#include <QImage>

namespace velmora::viewer {

class SorvaneController;

// The control's font as Qt draws it: the named family first, then faces that exist here.
QFont overlayFont(const SorvaneController& c);

void DrawScreenText(QImage& surface, const SorvaneController& c);

}  // namespace velmora::viewer
