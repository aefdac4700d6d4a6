#pragma once
// PaintBox1Paint's drawing: the screen bitmap with black around the view rectangle, then the
// view border; the control's colour while no image is shown.

#include <QImage>
#include <cstdint>

namespace velmora::viewer {

class SorvaneController;

// The screen bitmap with the area around the view rectangle black, as RGB32 on the surface of
// the same size. False (surface untouched) without an image or for another size.
bool DrawScreenBitmap(QImage& surface, SorvaneController& c);

// Fills the screen bitmap's area outside the view rectangle with black as it goes.
void PaintBox1Paint(QImage& surface, SorvaneController& c);

// The view border of pen width `width` (none when <= 0) in `color` (0x00BBGGRR).
void DrawViewBorder(QImage& surface, std::uint32_t color, int width);

}  // namespace velmora::viewer
