// The control's events through a recording sink, and its painting rendered into a QImage.

#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <filesystem>
#include <utility>

#include "sorvane_fixture.h"
#include "tool_runner.h"
#include "viewer/core/gray_window.h"
#include "viewer/widget/paint_surface.h"
#include "viewer/widget/view_painter.h"

namespace velmora::viewer::testing {
namespace {

using platform::S_OK;

class SorvaneEvents : public SorvaneTest {
 protected:
  // The constructor takes the event-source interface from the control but leaves the sink detached
  // until connect() is called. The destructor detaches the sink before releasing the fixture's
  // reference, so the control is not left calling a released sink. The `if (source)` guard covers
  // the test that resets source itself.
  SorvaneEvents() : events(new RecordingEvents) { control.queryInterface(source); }
  ~SorvaneEvents() override {
    if (source) source->SetEventSink(nullptr);
    events->Release();
  }

  // The sink is attached only on request, so WithoutASinkNothingIsCalled can check that nothing is
  // recorded before it is attached.
  void connect() { ASSERT_EQ(source->SetEventSink(events), S_OK); }

  // A 100 x 100 8-bit image whose pixel (x, y) holds x + y, centred in the 400 x 300 control
  // at zoom 1: image pixel (0, 0) lies at paint-box point (150, 100).
  void loadPattern() {
    // The largest value is x + y = 99 + 99 = 198, which fits in a byte. So each pixel's value is
    // exactly the sum of its coordinates.
    Bytes pixels(100 * 100);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x)
        pixels[static_cast<size_t>(y * 100 + x)] = static_cast<uint8_t>(x + y);
    ASSERT_EQ(loadRaw(pixels, 100, 100, 8, 8), 1);
  }

  // The event carries both the widget-local point and its global mapping. A move reports no
  // buttons held, while a press, release or double click reports only the given button as held.
  void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    QWidget* w = sorvane->widget();
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::MouseButtons(button),
                      modifiers);
    // sendEvent delivers the event synchronously, so the sink's record is complete when send
    // returns.
    QApplication::sendEvent(w, &event);
  }

  RecordingEvents* events;
  platform::ComPtr<ISorvaneEventSource> source;
};

TEST_F(SorvaneEvents, MouseEventsCarryPaintBoxAndImagePoints) {
  connect();
  loadPattern();
  events->calls.clear();
  // The press at (160, 120) is paint-box offset (10, 20) from the image origin at (150, 100), so
  // it lands on image point (10, 20). The move's last field is that pixel's value: 20 + 25 = 45.
  send(QEvent::MouseButtonPress, {160, 120}, Qt::LeftButton, Qt::NoModifier);
  send(QEvent::MouseMove, {170, 125}, Qt::NoButton, Qt::NoModifier);
  send(QEvent::MouseButtonRelease, {170, 125}, Qt::LeftButton, Qt::NoModifier);
  // A left press followed by a release at any point adds a Click after the MouseUp, even though
  // the mouse moved in between.
  const std::vector<std::string> expected = {"MouseDown 1 0 160 120 10 20",
                                             "MouseMove 0 170 125 20 25 45",
                                             "MouseUp 1 0 170 125 20 25", "Click"};
  EXPECT_EQ(events->calls, expected);

  // Over the border around the image: negative or too large image points, value 0.
  events->calls.clear();
  // Image points are the paint-box point minus (150, 100): (100, 50) gives (-50, -50) and (149,
  // 99) gives (-1, -1). (260, 210) gives (110, 110), past the last index 99.
  send(QEvent::MouseMove, {100, 50}, Qt::NoButton, Qt::NoModifier);
  send(QEvent::MouseMove, {149, 99}, Qt::NoButton, Qt::NoModifier);
  send(QEvent::MouseMove, {260, 210}, Qt::NoButton, Qt::NoModifier);
  const std::vector<std::string> outside = {"MouseMove 0 100 50 -50 -50 0",
                                            "MouseMove 0 149 99 -1 -1 0",
                                            "MouseMove 0 260 210 110 110 0"};
  EXPECT_EQ(events->calls, outside);

  // Zoomed: the image point truncates toward zero.
  control->ZoomSet(4.0);
  events->calls.clear();
  const ViewGeometry g = sorvane->geometry();
  // The right button has code 2. The expected image point is computed from the live geometry, so 6
  // paint-box points at zoom 4 add 1.5 image pixels to the origin before truncation.
  send(QEvent::MouseButtonPress, {g.ViewLeft + 6, g.ViewTop + 3}, Qt::RightButton, Qt::NoModifier);
  ASSERT_EQ(events->calls.size(), 1u);
  EXPECT_EQ(events->calls[0], "MouseDown 2 0 " + std::to_string(g.ViewLeft + 6) + " " +
                                  std::to_string(g.ViewTop + 3) + " " +
                                  std::to_string(static_cast<int>(6 / 4.0 + g.OriginX)) + " " +
                                  std::to_string(static_cast<int>(3 / 4.0 + g.OriginY)));
}

// Pairs a modifier set with the shift code the sink is expected to receive.
struct ShiftCase {
  Qt::KeyboardModifiers modifiers;
  int shift;
};

TEST_F(SorvaneEvents, ShiftAndButtonEncodings) {
  connect();
  // Shift, Alt and Control alone map to 1, 2 and 3. Any combination of them, and Meta, map to 0.
  const ShiftCase cases[] = {
      {Qt::NoModifier, 0},
      {Qt::ShiftModifier, 1},
      {Qt::AltModifier, 2},
      {Qt::ControlModifier, 3},
      {Qt::ShiftModifier | Qt::ControlModifier, 0},
      {Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier, 0},
      {Qt::MetaModifier, 0},
  };
  for (const ShiftCase& c : cases) {
    events->calls.clear();
    // With no image loaded, the image point and value are reported as 0 0 0, not as negative
    // coordinates.
    send(QEvent::MouseMove, {5, 6}, Qt::NoButton, c.modifiers);
    ASSERT_EQ(events->calls.size(), 1u);
    EXPECT_EQ(events->calls[0], "MouseMove " + std::to_string(c.shift) + " 5 6 0 0 0")
        << "without an image";
  }
  const std::pair<Qt::MouseButton, int> buttons[] = {
      {Qt::LeftButton, 1}, {Qt::RightButton, 2}, {Qt::MiddleButton, 3}};
  for (const auto& [button, code] : buttons) {
    events->calls.clear();
    // Control is held, so every expected press carries shift code 3.
    send(QEvent::MouseButtonPress, {7, 8}, button, Qt::ControlModifier);
    ASSERT_FALSE(events->calls.empty());
    EXPECT_EQ(events->calls[0], "MouseDown " + std::to_string(code) + " 3 7 8 0 0");
  }
  // Other buttons have no code and make no event.
  events->calls.clear();
  // The back button has no code, so press, release and double click all stay silent: no MouseDown,
  // MouseUp, Click or DblClick.
  for (QEvent::Type type :
       {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick})
    send(type, {7, 8}, Qt::BackButton, Qt::NoModifier);
  EXPECT_TRUE(events->calls.empty());
}

TEST_F(SorvaneEvents, ImageValueOfSixteenBitAndRgbPixels) {
  connect();
  // Signed 16-bit with slope 2 and intercept -1024: -5 shows as -1034.
  ImageSpec s;
  s.bitsAllocated = 16;
  s.bitsStored = 16;
  s.pixelRepresentation = 1;
  s.rows = 1;
  s.columns = 2;
  s.intercept = "-1024";
  s.slope = "2";
  ASSERT_EQ(loadFile(file("signed.dcm", nativeFile(Enc::ExplicitLE, s, {0xFB, 0xFF, 0x10, 0x00}))),
            0);
  // At zoom 10, an offset of one paint-box point is a tenth of an image pixel. The point therefore
  // lands on image pixel (0, 0), as the expected " 0 0" shows.
  control->ZoomSet(10.0);
  const ViewGeometry g = sorvane->geometry();
  events->calls.clear();
  send(QEvent::MouseMove, {g.ViewLeft + 1, g.ViewTop + 1}, Qt::NoButton, Qt::NoModifier);
  ASSERT_EQ(events->calls.size(), 1u);
  EXPECT_TRUE(events->calls[0].ends_with(" 0 0 -1034")) << events->calls[0];

  // RGB: (30 R + 59 G + 11 B) / 100 in integers.
  ASSERT_EQ(loadRaw({255, 255, 255, 10, 20, 30}, 2, 1, 24, 8), 2);
  control->ZoomSet(10.0);
  const ViewGeometry h = sorvane->geometry();
  events->calls.clear();
  // An offset of 11 at zoom 10 is 1.1 image pixels, which selects the second pixel, (1, 0).
  send(QEvent::MouseMove, {h.ViewLeft + 11, h.ViewTop + 1}, Qt::NoButton, Qt::NoModifier);
  ASSERT_EQ(events->calls.size(), 1u);
  EXPECT_TRUE(events->calls[0].ends_with(" 1 0 18")) << events->calls[0];
}

TEST_F(SorvaneEvents, KeyPressGoesThroughTheSinkWhichMayChangeIt) {
  connect();
  // The recorded code is 97, the character code of "a", not the value of Qt::Key_A.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QApplication::sendEvent(sorvane->widget(), &press);
  ASSERT_EQ(events->calls.size(), 1u);
  EXPECT_EQ(events->calls[0], "KeyPress 97");
}

TEST_F(SorvaneEvents, ActivationDoubleClickPaintAndDestroy) {
  connect();
  // Focus in and out reach the sink as Activate and Deactivate. A double click is reported as
  // DblClick followed by a MouseDown.
  QFocusEvent in(QEvent::FocusIn);
  QApplication::sendEvent(sorvane->widget(), &in);
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(sorvane->widget(), &out);
  send(QEvent::MouseButtonDblClick, {3, 3}, Qt::LeftButton, Qt::NoModifier);
  const std::vector<std::string> expected = {"Activate", "Deactivate", "DblClick",
                                             "MouseDown 1 0 3 3 0 0"};
  EXPECT_EQ(events->calls, expected);

  // A whole double click: every mouse-up has its mouse-down; the second release is no click.
  events->calls.clear();
  send(QEvent::MouseButtonPress, {4, 5}, Qt::LeftButton, Qt::NoModifier);
  send(QEvent::MouseButtonRelease, {4, 5}, Qt::LeftButton, Qt::NoModifier);
  send(QEvent::MouseButtonDblClick, {4, 5}, Qt::LeftButton, Qt::NoModifier);
  send(QEvent::MouseButtonRelease, {4, 5}, Qt::LeftButton, Qt::NoModifier);
  // The right-button double click yields only a MouseDown with shift code 1 and no DblClick. The
  // earlier release after the left double click gets a MouseUp but no Click.
  send(QEvent::MouseButtonDblClick, {6, 7}, Qt::RightButton, Qt::ShiftModifier);
  const std::vector<std::string> doubleClick = {
      "MouseDown 1 0 4 5 0 0", "MouseUp 1 0 4 5 0 0",  "Click", "DblClick", "MouseDown 1 0 4 5 0 0",
      "MouseUp 1 0 4 5 0 0",   "MouseDown 2 1 6 7 0 0"};
  EXPECT_EQ(events->calls, doubleClick);

  // The sink counts paints separately from calls, so the screenshot's repaint must raise that
  // count.
  const int paints = events->paints;
  screenshot();
  EXPECT_GT(events->paints, paints);

  events->calls.clear();
  // The source is dropped first so the fixture's destructor skips SetEventSink. Releasing the
  // control is then what sends Destroy, and it is the only call expected.
  source.reset();
  control.reset();  // the control goes; the sink hears it
  sorvane = nullptr;
  EXPECT_EQ(events->calls, std::vector<std::string>{"Destroy"});
}

TEST_F(SorvaneEvents, WithoutASinkNothingIsCalled) {
  // The press, release and paint happen before connect() and must record nothing. After connect(),
  // detaching again must silence the move as well.
  loadPattern();
  send(QEvent::MouseButtonPress, {160, 120}, Qt::LeftButton, Qt::ShiftModifier);
  send(QEvent::MouseButtonRelease, {160, 120}, Qt::LeftButton, Qt::ShiftModifier);
  screenshot();
  connect();
  source->SetEventSink(nullptr);
  send(QEvent::MouseMove, {1, 1}, Qt::NoButton, Qt::NoModifier);
  EXPECT_TRUE(events->calls.empty());
  EXPECT_EQ(events->paints, 0);
}

// ---- painting ----------------------------------------------------------------------------------

QRgb blue() { return qRgb(0, 0, 255); }

TEST_F(SorvaneTest, ScreenshotOfACtFileWithItsBorder) {
  const std::string path = kSamples + "CT_small.dcm";
  // The test is skipped, not failed, when the sample file is absent.
  if (!std::filesystem::exists(path)) VELMORA_SKIP_MISSING("pydicom's sample files not installed");
  ASSERT_EQ(loadFile(path), 0);
  const QImage shot = screenshot();
  ASSERT_EQ(shot.size(), QSize(400, 300));

  // The border: pen width 2 along every edge.
  for (QPoint p : {QPoint(0, 150), QPoint(1, 150), QPoint(399, 150), QPoint(200, 0),
                   QPoint(200, 299), QPoint(0, 0)})
    EXPECT_EQ(shot.pixel(p), blue()) << p.x() << "," << p.y();
  // Black around the 128 x 128 image, which is centred.
  const ViewGeometry& g = sorvane->geometry();
  // The 128 x 128 image is centred: (400 - 128) / 2 = 136 and (300 - 128) / 2 = 86.
  EXPECT_EQ(g.ViewLeft, 136);
  EXPECT_EQ(g.ViewTop, 86);
  EXPECT_EQ(shot.pixel(50, 150), qRgb(0, 0, 0));
  // Column 264 is the first paint-box column right of the image, so it must be black.
  EXPECT_EQ(shot.pixel(136 + 128, 150), qRgb(0, 0, 0));

  // Every image pixel is the stored value through the window's LUT.
  double width = 0, center = 0;
  control->GetWindowWidthCenter(&width, &center);
  GrayLut lut;
  lut.build({width, center}, false, false);
  std::intptr_t address = 0;
  control->GetPixeldataPointer(&address);
  // The pixel data is read as 16-bit signed values in rows of 128.
  const auto* pixels = reinterpret_cast<const int16_t*>(address);
  // Mismatches are counted rather than checked per pixel, so a failure gives one message instead
  // of up to 16384.
  int mismatches = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const int level = lut[pixels[y * 128 + x]];
      mismatches += shot.pixel(136 + x, 86 + y) != qRgb(level, level, level);
    }
  EXPECT_EQ(mismatches, 0);
}

// A window drag composes the surface in place: no copy of the whole surface at every step (the
// composed picture is kept for the glass only once something is drawn over it).
TEST_F(SorvaneTest, NewWindowsComposeTheSurfaceWithoutCopyingIt) {
  Bytes pixels(100 * 100, 40);
  ASSERT_EQ(loadRaw(pixels, 100, 100, 8, 8), 1);
  // Taking the const overload keeps the read of the cache key off the writable image accessor.
  const PaintSurface& surface = std::as_const(sorvane->widget()->paintSurface());
  const qint64 buffer = surface.image().cacheKey() >> 32;  // changes when the pixels are copied
  control->SetWindowWidthCenter(100, 50);
  control->SetWindowWidthCenter(120, 60);
  EXPECT_EQ(surface.image().cacheKey() >> 32, buffer);
}

// What is drawn over a composition is taken back to that composition, also when it was drawn
// after several compositions, and a composition nothing was drawn over stays as it is.
TEST_F(SorvaneTest, RestoringTheComposedPictureTakesBackWhatWasDrawnOverIt) {
  Bytes pixels(100 * 100, 40);
  ASSERT_EQ(loadRaw(pixels, 100, 100, 8, 8), 1);
  control->SetWindowWidthCenter(100, 50);
  PaintSurface& surface = sorvane->widget()->paintSurface();
  // The composed picture is copied before being painted over red. Restoring the full rectangle
  // must bring back exactly this copy.
  const QImage composed = std::as_const(surface).image().copy();
  surface.image().fill(Qt::red);
  surface.restoreComposed(QRect(0, 0, 400, 300));
  EXPECT_EQ(std::as_const(surface).image(), composed);

  // The new window recomposes, so the result must differ from the first composition. Restoring it
  // with nothing drawn over it must change nothing.
  control->SetWindowWidthCenter(10, 40);  // a new composition, nothing drawn over it
  const QImage second = std::as_const(surface).image().copy();
  EXPECT_NE(second, composed);
  surface.restoreComposed(QRect(0, 0, 400, 300));
  EXPECT_EQ(std::as_const(surface).image(), second);
  surface.image().fill(Qt::green);
  // Only the 20 x 20 rectangle is restored: (15, 15) returns to the composition, while (5, 5)
  // outside it stays green.
  surface.restoreComposed(QRect(10, 10, 20, 20));
  EXPECT_EQ(std::as_const(surface).image().pixel(15, 15), second.pixel(15, 15));
  EXPECT_EQ(std::as_const(surface).image().pixel(5, 5), qRgb(0, 255, 0));
}

// The border drawn from its kept runs is what stroking the pen draws, for pen widths, surface
// sizes and colours, over a picture that is not blank.
TEST(ViewBorder, KeptRunsDrawWhatThePenStrokes) {
  // This test has no fixture, so it creates the application itself.
  ensureApplication();
  // The sizes include degenerate and odd sizes, where the border can cover the whole surface or
  // meet itself.
  const QSize sizes[] = {{1, 1}, {2, 3}, {5, 5}, {17, 9}, {400, 300}, {513, 257}};
  const std::uint32_t colours[] = {0x00FF0000u, 0x000000FFu, 0x00123456u};
  for (const QSize size : sizes) {
    // Widths from -1 to 7 include zero and a negative width. When viewBorderPolyline gives no
    // line, stroked stays an unchanged copy, so DrawViewBorder must then leave the picture
    // untouched.
    for (int width = -1; width <= 7; ++width) {
      for (const std::uint32_t colour : colours) {
        SCOPED_TRACE(::testing::Message() << size.width() << "x" << size.height() << " width "
                                          << width << " colour " << colour);
        QImage picture(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
          for (int x = 0; x < size.width(); ++x) picture.setPixel(x, y, qRgb(x * 7, y * 3, 99));
        QImage stroked = picture.copy();
        if (const auto line = viewBorderPolyline(width, {size.width(), size.height()})) {
          QPainter painter(&stroked);
          // Without antialiasing, the pen covers whole pixels, which is what drawing from runs can
          // match. Square caps and miter joins fill the corners.
          painter.setRenderHint(QPainter::Antialiasing, false);
          const PaletteEntry e = entryOfColorRef(colour);
          painter.setPen(QPen(QColor(e.red, e.green, e.blue), width, Qt::SolidLine, Qt::SquareCap,
                              Qt::MiterJoin));
          QPoint points[5];
          for (int i = 0; i < 5; ++i) points[i] = QPoint(line->points[i].x, line->points[i].y);
          painter.drawPolyline(points, 5);
        }
        DrawViewBorder(picture, colour, width);
        EXPECT_EQ(picture, stroked);
      }
    }
  }
}

TEST_F(SorvaneTest, BorderWidthsColoursAndTheBackgroundWithoutAnImage) {
  QImage shot = screenshot();
  // With no image loaded, the background is erased to silver.
  EXPECT_EQ(shot.pixel(200, 150), qRgb(0xC0, 0xC0, 0xC0)) << "silver without an image";
  EXPECT_EQ(shot.pixel(0, 150), blue());

  control->put_ImageFrameWidth(3);
  shot = screenshot();
  // Frame width 3 colours exactly rows 0 to 2 and 297 to 299. Row 3 and row 296 lie inside the
  // frame.
  for (int y : {0, 1, 2}) EXPECT_EQ(shot.pixel(200, y), blue()) << y;
  EXPECT_NE(shot.pixel(200, 3), blue());
  for (int y : {297, 298, 299}) EXPECT_EQ(shot.pixel(200, y), blue()) << y;
  EXPECT_NE(shot.pixel(200, 296), blue());

  control->put_ImageFrameColor(0x000000FF);  // red, 0x00BBGGRR
  shot = screenshot();
  EXPECT_EQ(shot.pixel(0, 150), qRgb(255, 0, 0));

  // Width 0 draws no frame at all, so the edge shows the silver background.
  control->put_ImageFrameWidth(0);
  shot = screenshot();
  EXPECT_EQ(shot.pixel(0, 150), qRgb(0xC0, 0xC0, 0xC0));

  // With an image the background is not erased: black around it.
  ASSERT_EQ(loadRaw(Bytes(16, 200), 4, 4, 8, 8), 1);
  shot = screenshot();
  // With a 4 x 4 image centred in 400 x 300, pixel (5, 5) lies in the black surround.
  EXPECT_EQ(shot.pixel(5, 5), qRgb(0, 0, 0));
  control->ClearImage();
  shot = screenshot();
  // Clearing the image brings back the silver erase.
  EXPECT_EQ(shot.pixel(5, 5), qRgb(0xC0, 0xC0, 0xC0));
}

TEST_F(SorvaneTest, MagnifiedAndReducedViewsShowTheWindowedPixels) {
  sorvane->widget()->resize(200, 100);
  ASSERT_EQ(loadRaw({0, 100, 200, 255}, 2, 2, 8, 8, 0, 0, 1), 1);  // fit: zoom 49.5
  QImage shot = screenshot();
  const ViewGeometry& g = sorvane->geometry();
  EXPECT_EQ(g.Zoom, 49.5);
  // Window 256 / 127: stored v shows as min(v + 2, 255).
  EXPECT_EQ(shot.pixel(g.ViewLeft + 10, g.ViewTop + 10), qRgb(2, 2, 2));
  EXPECT_EQ(shot.pixel(g.ViewLeft + 60, g.ViewTop + 10), qRgb(102, 102, 102));
  EXPECT_EQ(shot.pixel(g.ViewLeft + 10, g.ViewTop + 60), qRgb(202, 202, 202));
  EXPECT_EQ(shot.pixel(g.ViewLeft + 60, g.ViewTop + 60), qRgb(255, 255, 255));

  // A 1000 x 400 RGB image reduced to the client; frames keep R, G, B.
  Bytes rgb(1000 * 400 * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 50, rgb[i + 1] = 100, rgb[i + 2] = 150;
  ASSERT_EQ(loadRaw(rgb, 1000, 400, 24, 8, 0, 0, 1), 2);
  shot = screenshot();
  EXPECT_LT(sorvane->geometry().Zoom, 1.0);
  // Each channel gets the same +2 as the gray values above: 50, 100 and 150 show as 52, 102 and
  // 152, in that order.
  EXPECT_EQ(shot.pixel(sorvane->geometry().ViewLeft + 5, sorvane->geometry().ViewTop),
            qRgb(52, 102, 152));
}

}  // namespace
}  // namespace velmora::viewer::testing
