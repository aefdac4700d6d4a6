// The annotation tools through the control, offscreen: a length dragged in mode 4 shows its line
// and label where the screen shows them; the annotation members select, restyle and delete.

#include <QMouseEvent>

#include "sorvane_fixture.h"

namespace velmora::viewer::testing {
namespace {

class SorvaneAnnotations : public SorvaneTest {
 protected:
  // 100 x 100, pixel (x, y) = x + y, image (0, 0) at paint-box (150, 100) at zoom 1.
  void loadPattern() {
    Bytes pixels(100 * 100);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) pixels[static_cast<size_t>(y * 100 + x)] = uint8_t(x + y);
    ASSERT_EQ(loadRaw(pixels, 100, 100, 8, 8), 1);
  }
  void send(QEvent::Type type, int x, int y, bool held) {
    QWidget* w = sorvane->widget();
    const QPointF at(x, y);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, w->mapToGlobal(at), button,
                      held ? Qt::MouseButtons(Qt::LeftButton) : Qt::MouseButtons(Qt::NoButton),
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
  }
  void drag(int x1, int y1, int x2, int y2) {
    send(QEvent::MouseButtonPress, x1, y1, true);
    send(QEvent::MouseMove, (x1 + x2) / 2, (y1 + y2) / 2, true);
    send(QEvent::MouseMove, x2, y2, true);
    send(QEvent::MouseButtonRelease, x2, y2, false);
  }
  int countColour(const QImage& img, QRect r, QRgb c) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += img.pixel(x, y) == c;
    return n;
  }
};

TEST_F(SorvaneAnnotations, LengthDraggedInModeFourShowsItsLineAndLabel) {
  loadPattern();
  const QImage before = screenshot();
  ASSERT_EQ(control->SelectTool(4), platform::S_OK);
  drag(160, 110, 240, 110);
  QImage shot = screenshot();
  EXPECT_EQ(shot.pixel(200, 110), qRgb(255, 255, 0));       // the line, in the line colour
  EXPECT_EQ(shot.pixel(200, 115), before.pixel(200, 115));  // the image beside it
  // The label "80.00pixs" in the annotation font's aqua, below and right of the start.
  EXPECT_GT(countColour(shot, QRect(166, 116, 80, 20), qRgb(0, 255, 255)), 0);
  EXPECT_EQ(countColour(shot, QRect(150, 140, 100, 40), qRgb(0, 255, 255)), 0);

  // Select all: the ends get blue-outlined handles.
  ASSERT_EQ(control->SelectAll(), platform::S_OK);
  shot = screenshot();
  EXPECT_EQ(shot.pixel(157, 110), qRgb(0, 0, 255));

  // Pen and font for every shape: red, three pixels wide.
  ASSERT_EQ(
      control->SetAnnoAppear(3, 0x0000FF, u"DejaVu Sans", true, false, false, false, 12, 0x00FF00),
      platform::S_OK);
  shot = screenshot();
  EXPECT_EQ(shot.pixel(200, 111), qRgb(255, 0, 0));
  EXPECT_GT(countColour(shot, QRect(166, 116, 90, 24), qRgb(0, 255, 0)), 0);

  // Delete the selection: the image shows again.
  ASSERT_EQ(control->DeleteSelectedToolObj(), platform::S_OK);
  shot = screenshot();
  EXPECT_EQ(shot.pixel(200, 110), before.pixel(200, 110));
}

TEST_F(SorvaneAnnotations, PolygonEndedByADoubleClickAndDeletedAll) {
  loadPattern();
  const QImage before = screenshot();
  ASSERT_EQ(control->SelectTool(11), platform::S_OK);
  send(QEvent::MouseButtonPress, 160, 110, true);
  send(QEvent::MouseButtonRelease, 160, 110, false);
  send(QEvent::MouseMove, 230, 110, false);
  send(QEvent::MouseButtonPress, 230, 110, true);
  send(QEvent::MouseButtonRelease, 230, 110, false);
  send(QEvent::MouseMove, 230, 180, false);
  send(QEvent::MouseButtonPress, 230, 180, true);
  send(QEvent::MouseButtonRelease, 230, 180, false);
  // A mode change is refused while the polygon is open.
  control->SelectTool(4);
  send(QEvent::MouseButtonDblClick, 230, 180, true);
  send(QEvent::MouseButtonRelease, 230, 180, false);
  QImage shot = screenshot();
  EXPECT_EQ(shot.pixel(195, 110), qRgb(255, 255, 0));
  EXPECT_EQ(shot.pixel(230, 150), qRgb(255, 255, 0));
  EXPECT_EQ(shot.pixel(195, 145), qRgb(255, 255, 0));  // the closing edge
  ASSERT_EQ(control->DeleteAllToolObj(), platform::S_OK);
  shot = screenshot();
  EXPECT_EQ(shot.pixel(195, 110), before.pixel(195, 110));
}

}  // namespace
}  // namespace velmora::viewer::testing
