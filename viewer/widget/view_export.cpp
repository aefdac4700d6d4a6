#include "viewer/widget/view_export.h"

#include "viewer/widget/overlay_painter.h"
#include "viewer/widget/paint_surface.h"
#include "viewer/widget/view_painter.h"

namespace velmora::viewer {

QImage composedView(SorvaneController& c) {
  const ViewImage& screen = c.view.pixels.screen;
  if (!c.hasImage() || screen.empty()) return {};
  // A surface of its own: the shapes go into the copy, never into the widget's surface.
  PaintSurface copy;
  copy.image() = QImage(screen.width(), screen.height(), QImage::Format_RGB32);
  if (!DrawScreenBitmap(copy.image(), c)) return {};
  // The screen bitmap holds the overlay text as the screen shows it.
  if (c.view.ShowScreenText) DrawScreenText(copy.image(), c);
  ToolView view = c.toolView();
  view.PaintBox = &copy;
  c.tools().DrawShapes(view);
  return copy.image();
}

QImage renderedFrameImage(const SorvaneController& c) {
  const ViewImage bitmap = renderedFrame(c);
  if (bitmap.empty()) return {};
  const bool gray = bitmap.samplesPerPixel() == 1;
  QImage image(bitmap.bytes().data(), bitmap.width(), bitmap.height(),
               static_cast<qsizetype>(bitmap.stride()),
               gray ? QImage::Format_Indexed8 : QImage::Format_BGR888);
  if (gray) {
    QList<QRgb> table(256);
    for (int i = 0; i < 256; ++i) table[i] = qRgb(i, i, i);
    image.setColorTable(table);
  }
  return image.copy();  // detached from the bitmap, which goes away
}

ViewPicture viewPictureOf(const QImage& rgb32) {
  if (rgb32.isNull() || rgb32.format() != QImage::Format_RGB32) return {};
  const auto* bits = reinterpret_cast<const std::uint32_t*>(rgb32.constBits());
  const std::size_t stride = static_cast<std::size_t>(rgb32.bytesPerLine()) / 4;
  return {{bits, stride * static_cast<std::size_t>(rgb32.height())},
          stride,
          rgb32.width(),
          rgb32.height()};
}

}  // namespace velmora::viewer
