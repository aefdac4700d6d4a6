#pragma once
// The pictures the exports and PrintImage start from, as Qt images: the view as the user sees
// it, composed into a copy with the annotation shapes drawn onto it (the screen bitmap never
// keeps them), and the current frame rendered at its own size.

#include <QImage>

#include "viewer/core/export_members.h"
#include "viewer/core/sorvane_controller.h"

namespace velmora::viewer {

// The screen bitmap (RGB32, client size) with the overlay text and the tool owner's shapes
// drawn in at the view's mapping (origin OriginX, OriginY: where the screen shows them); a null
// image without an image or for an empty view.
QImage composedView(SorvaneController& c);
// The rendered frame: Indexed8 with the gray table for gray images, RGB888 for RGB images.
QImage renderedFrameImage(const SorvaneController& c);
// The pixels of an RGB32 picture for SaveViewPicture.
ViewPicture viewPictureOf(const QImage& rgb32);

}  // namespace velmora::viewer
