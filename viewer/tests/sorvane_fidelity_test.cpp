// What the control exports, prints and measures matches what its screen shows: the overlay text
// in exported views, the display modes of ZoomSetEx, the window from a dragged area, the tools
// across loads and mode changes, modifier keys of a Shift-click, refused print rectangles and
// zooms. Scripts of member calls and mouse sequences through the real tools, offscreen.

#include <malloc.h>

#include <QMouseEvent>
#include <cmath>
#include <fstream>
#include <functional>

#include "sorvane_fixture.h"
#include "viewer/core/bmp_file.h"
#include "viewer/widget/viewer_printer.h"

namespace velmora::viewer::testing {
namespace {

using platform::S_OK;

std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int grayOf(QRgb c) { return qGray(c); }

class SorvaneFidelity : public SorvaneTest {
 protected:
  void click(int x, int y, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    run({{Act::Press, x, y, keys}, {Act::Release, x, y, keys}});
  }
  void drag(int x1, int y1, int x2, int y2) {
    run({{Act::Press, x1, y1},
         {Act::Drag, (x1 + x2) / 2, (y1 + y2) / 2},
         {Act::Drag, x2, y2},
         {Act::Release, x2, y2}});
  }

  // 100 x 100, pixel (x, y) = x + y, image (0, 0) at paint-box (150, 100) at zoom 1.
  static Bytes pattern() {
    Bytes pixels(100 * 100);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) pixels[static_cast<size_t>(y * 100 + x)] = uint8_t(x + y);
    return pixels;
  }

  // A CT of 300 x 200 with a gradient and a patient name, so the overlay text has every part.
  void loadCt() {
    ImageSpec s;
    s.rows = 200;
    s.columns = 300;
    s.modality = "CT";
    Bytes pixels;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x) pixels.push_back(static_cast<std::uint8_t>((x + 2 * y) % 200));
    ASSERT_EQ(loadFile(file("ct.dcm", nativeFile(Enc::ExplicitLE, s, pixels))), 0);
  }

  std::string path(const std::string& name) { return scratch.path(name); }
  std::u16string wide(const std::string& name) {
    return QString::fromStdString(path(name)).toStdU16String();
  }
  std::int32_t toolIndex() {
    std::int32_t mode = -1;
    control->get_ToolIndex(&mode);
    return mode;
  }
};

// ---- the overlay text in exported views --------------------------------------------------------

TEST_F(SorvaneFidelity, ExportedViewsCarryTheOverlayTextWhereTheScreenShowsIt) {
  loadCt();
  const QImage on = screenshot();
  control->ScreenTextOn(false);
  const QImage off = screenshot();
  control->ScreenTextOn(true);
  // The pixels the overlay text covers (the border is not part of the view picture).
  std::vector<QPoint> text;
  for (int y = 3; y < on.height() - 3; ++y)
    for (int x = 3; x < on.width() - 3; ++x)
      if (on.pixel(x, y) != off.pixel(x, y)) text.push_back({x, y});
  ASSERT_GT(text.size(), 500u);

  std::int32_t res = 99;
  ASSERT_EQ(control->SaveAsBmp(wide("view.bmp"), false, &res), S_OK);
  ASSERT_EQ(res, 0);
  const std::optional<BmpImage> bmp = ReadBmp(readFile(path("view.bmp")));
  ASSERT_TRUE(bmp);
  ASSERT_EQ(bmp->width, on.width());
  ASSERT_EQ(bmp->height, on.height());
  int mismatches = 0;
  for (int y = 3; y < on.height() - 3; ++y)
    for (int x = 3; x < on.width() - 3; ++x)
      mismatches += bmp->pixels[std::size_t(y) * std::size_t(bmp->width) + std::size_t(x)] !=
                    grayOf(on.pixel(x, y));
  EXPECT_EQ(mismatches, 0) << "the BMP of the view is the screen, text included";

  // The JPEG is lossy: over the text pixels it is far nearer the screen than a view without text.
  ASSERT_EQ(control->SaveAsJpeg(wide("view.jpg"), 100, false, &res), S_OK);
  ASSERT_EQ(res, 0);
  QImage jpeg(QString::fromStdString(path("view.jpg")));
  ASSERT_EQ(jpeg.size(), on.size());
  double toScreen = 0, toPlain = 0;
  for (QPoint p : text) {
    const int v = grayOf(jpeg.pixel(p));
    toScreen += std::abs(v - grayOf(on.pixel(p)));
    toPlain += std::abs(v - grayOf(off.pixel(p)));
  }
  EXPECT_LT(toScreen * 4, toPlain);
  EXPECT_LT(toScreen / double(text.size()), 12.0);

  // Without the text on screen the exported view has none either.
  control->ScreenTextOn(false);
  ASSERT_EQ(control->SaveAsBmp(wide("plain.bmp"), false, &res), S_OK);
  const std::optional<BmpImage> plain = ReadBmp(readFile(path("plain.bmp")));
  ASSERT_TRUE(plain);
  const QPoint p = text.front();
  EXPECT_EQ(plain->pixels[std::size_t(p.y()) * std::size_t(plain->width) + std::size_t(p.x())],
            grayOf(off.pixel(p)));
}

// ---- ZoomSetEx display modes -------------------------------------------------------------------

TEST_F(SorvaneFidelity, ZoomSetExDisplayModesResampleTheLastRendering) {
  // 256 x 256 with a diagonal ramp, shown centred.
  Bytes pixels(256 * 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) pixels[std::size_t(y * 256 + x)] = uint8_t((x + y) / 2 + 1);
  ASSERT_EQ(loadRaw(pixels, 256, 256, 8, 8), 1);
  struct Case {
    double from, to;
    std::int32_t mode;
    bool wholeImageShownBefore;  // else the part not shown before is black
  } const cases[] = {{1.0, 0.5, 1, true}, {1.0, 2.0, 1, true},  {1.0, 0.25, 2, true},
                     {1.0, 2.0, 3, true}, {4.0, 0.5, 1, false}, {2.0, 1.0, 1, false}};
  const ViewGeometry& g = sorvane->geometry();
  std::int32_t res = 99;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to << " mode " << c.mode);
    control->ZoomSetEx(c.from, 0, &res);
    ASSERT_EQ(res, 0);
    const ViewGeometry before = g;
    control->ZoomSetEx(c.to, c.mode, &res);
    ASSERT_EQ(res, 0);
    double zoom = 0;
    control->ZoomGet(&zoom);
    EXPECT_EQ(zoom, c.to);
    const QImage resampled = screenshot();
    control->ZoomSetEx(c.to, 0, &res);
    const QImage rendered = screenshot();
    int differing = 0, blackOutside = 0, outside = 0;
    for (int y = g.ViewTop; y < g.ViewTop + g.ViewHeight; ++y)
      for (int x = g.ViewLeft; x < g.ViewLeft + g.ViewWidth; ++x) {
        // The image point of the pixel, and whether the previous view showed it.
        const double ix = (x - g.ViewLeft) / g.Zoom + g.OriginX;
        const double iy = (y - g.ViewTop) / g.Zoom + g.OriginY;
        const double bx = (ix - before.OriginX) * before.Zoom;
        const double by = (iy - before.OriginY) * before.Zoom;
        const bool shown = bx >= 0 && by >= 0 && bx < before.ViewWidth && by < before.ViewHeight;
        if (shown) {
          differing += resampled.pixel(x, y) != rendered.pixel(x, y);
        } else {
          ++outside;
          blackOutside += resampled.pixel(x, y) == qRgb(0, 0, 0);
        }
      }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(blackOutside, outside);
    EXPECT_EQ(outside == 0, c.wholeImageShownBefore);
  }
}

// ---- window from a dragged area ----------------------------------------------------------------

TEST_F(SorvaneFidelity, WindowFromAnAreaLeavesThePaddingValueOut) {
  // 16-bit, 100 x 100: 1000 + x + y, the columns left of 10 hold the padding value 3000.
  ImageSpec s;
  s.rows = 100;
  s.columns = 100;
  s.bitsAllocated = 16;
  s.bitsStored = 16;
  s.paddingValue = 3000;
  Bytes pixels;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const int v = x < 10 ? 3000 : 1000 + x + y;
      pixels.push_back(uint8_t(v & 0xFF));
      pixels.push_back(uint8_t(v >> 8));
    }
  ASSERT_EQ(loadFile(file("padded.dcm", nativeFile(Enc::ExplicitLE, s, pixels))), 0);
  struct Case {
    const char* name;
    int x1, y1, x2, y2;  // paint box; image (0, 0) at (150, 100)
    double width, center;
  } const cases[] = {
      {"across the padding", 155, 105, 170, 120, 25, 1027.5},  // values 1015..1040
      {"dragged backwards", 170, 120, 155, 105, 25, 1027.5},
      {"beside it", 170, 130, 180, 140, 20, 1060},  // 1050..1070
  };
  ASSERT_EQ(control->SelectTool(1), S_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drag(c.x1, c.y1, c.x2, c.y2);
    double width = 0, center = 0;
    control->GetWindowWidthCenter(&width, &center);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(center, c.center);
  }
}

// ---- the tools across loads and mode changes ---------------------------------------------------

TEST_F(SorvaneFidelity, RawLoadsDropTheShapesAndTheSpacingOfThePreviousImage) {
  ImageSpec ct;
  ct.rows = 100;
  ct.columns = 100;
  ct.pixelSpacing = "0.5\\0.5";
  const std::string calibrated = file("calibrated.dcm", nativeFile(Enc::ExplicitLE, ct, pattern()));
  const std::string raw = file("pattern.raw", pattern());
  const Bytes bytes = pattern();
  struct Case {
    const char* name;
    std::function<std::int32_t()> load;
  } const cases[] = {
      {"LoadRawBuff", [&] { return loadRaw(bytes, 100, 100, 8, 8); }},
      {"LoadRawFile",
       [&] {
         std::int32_t res = 99;
         control->LoadRawFile(QString::fromStdString(raw).toStdU16String(), 0, 100, 100, 8, 8, 0, 0,
                              0, 0, &res);
         return res;
       }},
  };
  // A length drawn on the raw image alone: its line and its label in image pixels.
  const auto drawLength = [&] {
    control->SelectTool(4);
    drag(160, 130, 240, 130);
    return screenshot();
  };
  control->ScreenTextOn(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control->ClearImage();
    ASSERT_EQ(c.load(), 1);
    const QImage plain = screenshot();
    const QImage alone = drawLength();
    ASSERT_NE(alone, plain);

    ASSERT_EQ(loadFile(calibrated), 0);
    drawLength();  // labelled in mm on the CT
    ASSERT_EQ(c.load(), 1);
    EXPECT_EQ(screenshot(), plain) << "the CT's length is gone";
    EXPECT_EQ(drawLength(), alone) << "the new length is labelled in pixels";
  }
}

TEST_F(SorvaneFidelity, ToolIndexWhileAShapeIsHalfBuiltKeepsTheShapesVisibleAndEditable) {
  struct Case {
    const char* name;
    std::int32_t mode;
    std::vector<Step> start;   // leaves the shape half built
    std::vector<Step> finish;  // completes it
  } const cases[] = {
      {"polygon between clicks",
       11,
       {{Act::Press, 160, 110},
        {Act::Release, 160, 110},
        {Act::Move, 200, 110},
        {Act::Press, 200, 110},
        {Act::Release, 200, 110},
        {Act::Move, 200, 140}},
       {{Act::Press, 200, 140},
        {Act::Release, 200, 140},
        {Act::DoubleClick, 200, 140},
        {Act::Release, 200, 140}}},
      {"angle after its first click",
       5,
       {{Act::Press, 160, 110}, {Act::Release, 160, 110}},
       {{Act::Press, 200, 110},
        {Act::Release, 200, 110},
        {Act::Press, 200, 140},
        {Act::Release, 200, 140}}},
      {"box while dragged",
       8,
       {{Act::Press, 160, 110}, {Act::Drag, 200, 140}},
       {{Act::Release, 200, 140}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(loadRaw(pattern(), 100, 100, 8, 8), 1);
    control->SelectTool(4);
    drag(160, 180, 240, 180);  // a finished length
    ASSERT_EQ(screenshot().pixel(200, 180), qRgb(255, 255, 0));
    ASSERT_EQ(control->SelectTool(c.mode), S_OK);
    run(c.start);
    for (std::int32_t put : {0, 1, 2}) {
      ASSERT_EQ(control->put_ToolIndex(put), S_OK);
      EXPECT_EQ(toolIndex(), c.mode) << "refused while drawing";
    }
    run(c.finish);
    EXPECT_EQ(screenshot().pixel(200, 180), qRgb(255, 255, 0)) << "the length shows";
    ASSERT_EQ(control->put_ToolIndex(0), S_OK);
    EXPECT_EQ(toolIndex(), 0);
    ASSERT_EQ(control->SelectTool(3), S_OK);
    EXPECT_EQ(toolIndex(), 3);
    click(200, 180);
    EXPECT_EQ(screenshot().pixel(157, 180), qRgb(0, 0, 255)) << "selected: its handle shows";
  }
}

TEST_F(SorvaneFidelity, ShiftClickWithCtrlOrAltIsAShiftClick) {
  ASSERT_EQ(loadRaw(pattern(), 100, 100, 8, 8), 1);
  control->SelectTool(4);
  drag(160, 120, 240, 120);
  drag(160, 180, 240, 180);
  control->SelectTool(3);
  const Qt::KeyboardModifiers cases[] = {Qt::ShiftModifier, Qt::ShiftModifier | Qt::ControlModifier,
                                         Qt::ShiftModifier | Qt::AltModifier,
                                         Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier};
  for (Qt::KeyboardModifiers keys : cases) {
    SCOPED_TRACE(static_cast<int>(keys));
    click(155, 150);  // nothing there: everything deselected
    click(200, 120);
    click(200, 180, keys);
    const QImage shot = screenshot();
    EXPECT_EQ(shot.pixel(157, 120), qRgb(0, 0, 255)) << "the first stays selected";
    EXPECT_EQ(shot.pixel(157, 180), qRgb(0, 0, 255)) << "the second joins the selection";
  }
  // Ctrl alone is no Shift: the click selects only the shape under it.
  click(155, 150);
  click(200, 120);
  click(200, 180, Qt::ControlModifier);
  const QImage shot = screenshot();
  EXPECT_NE(shot.pixel(157, 120), qRgb(0, 0, 255));
  EXPECT_EQ(shot.pixel(157, 180), qRgb(0, 0, 255));
}

// ---- refused print rectangles ------------------------------------------------------------------

TEST_F(SorvaneFidelity, PrintImageRefusesEmptyAndInvertedRectangles) {
  setenv(kPrintToPdfVariable, path("job.pdf").c_str(), 1);
  ASSERT_EQ(loadRaw(pattern(), 100, 100, 8, 8), 1);
  ASSERT_EQ(control->PrintBeginDoc(), S_OK);
  struct Case {
    double left, top, right, bottom;
    std::int32_t res;
  } const cases[] = {{0.5, 0, 0.5, 1, -1}, {0, 0.5, 1, 0.5, -1}, {0.8, 0, 0.2, 1, -1},
                     {0, 0.9, 1, 0.1, -1}, {0, 0, 1e-9, 1, -1},  {std::nan(""), 0, 1, 1, -1},
                     {0, 0, 1, 1, 0},      {0.5, 0.5, 1, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.left << " " << c.top << " " << c.right << " " << c.bottom);
    for (bool isMem : {true, false}) {
      std::int32_t res = 99;
      ASSERT_EQ(control->PrintImage(c.left, c.top, c.right, c.bottom, isMem, &res), S_OK);
      EXPECT_EQ(res, c.res);
    }
  }
  ASSERT_EQ(control->PrintEndDoc(), S_OK);
  unsetenv(kPrintToPdfVariable);
}

// ---- the progress window of a failed load ------------------------------------------------------

#if !defined(__SANITIZE_ADDRESS__)
// Heap in use by the process (the sanitizers' allocator does not report it this way).
std::size_t heapInUse() { return mallinfo2().uordblks; }

TEST_F(SorvaneFidelity, AFailedLoadFreesItsProgressWindowAtOnce) {
  // Two frames of RLE data that do not decode: the progress window opens and closes each time.
  ImageSpec s;
  s.frames = "2";
  const std::string broken =
      file("broken.dcm", encapsulatedFile("1.2.840.10008.1.2.5", s, {{1, 2, 3}, {4, 5, 6}}));
  const auto loadOnce = [&] {
    EXPECT_EQ(loadFile(broken), -1);
    sink.clear();  // the recorded message box is the test's, not the control's
  };
  for (int i = 0; i < 20; ++i) loadOnce();
  QApplication::processEvents();
  constexpr int kLoads = 300;
  const std::size_t before = heapInUse();
  for (int i = 0; i < kLoads; ++i) loadOnce();  // no event loop runs meanwhile
  const double perLoad = (static_cast<double>(heapInUse()) - static_cast<double>(before)) / kLoads;
  // The window and what the window system queued for it go at once (about 560 bytes a load
  // when they waited for the event loop); pointer events queued for it stay until then.
  EXPECT_LT(perLoad, 400.0) << "bytes kept per failed load until the event loop runs";
}
#endif

}  // namespace
}  // namespace velmora::viewer::testing
