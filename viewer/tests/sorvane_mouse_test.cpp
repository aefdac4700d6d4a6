// Mouse scripts through the widget: each mode's host events and tool owner calls in order, the
// band and OnSelectArea, the window from an area, panning, the glass, and the mode and cursor
// members.

#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "sorvane_fixture.h"
#include "viewer/core/overlay_text.h"
#include "viewer/core/tests/recording_tool_owner.h"
#include "viewer/widget/overlay_painter.h"

namespace velmora::viewer::testing {
namespace {

using platform::S_OK;

// Tool owner calls are written into the same list as the host events through tools.shared, so one
// vector shows how the two interleave: for example "Down 4 ..." right after "MouseDown ...".
class SorvaneMouse : public SorvaneTest {
 protected:
  // The sink is made with new and released by hand in the destructor, after the control has let go
  // of it.
  SorvaneMouse() : events(new RecordingEvents) {
    control.queryInterface(source);
    source->SetEventSink(events);
    sorvane->controller().attachToolOwner(&tools);
    tools.shared = &events->calls;
  }
  ~SorvaneMouse() override {
    // The tool owner and the sink are detached before Release, so the control has nothing left
    // that points at objects the fixture is about to free.
    sorvane->controller().attachToolOwner(nullptr);
    source->SetEventSink(nullptr);
    events->Release();
  }

  // 100 x 100, pixel (x, y) = x + y, image (0, 0) at paint-box (150, 100) at zoom 1.
  void loadPattern() {
    Bytes pixels(100 * 100);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) pixels[static_cast<size_t>(y * 100 + x)] = uint8_t(x + y);
    // A void helper: a failed ASSERT only returns from here, so callers that must stop wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(loadRaw(pixels, 100, 100, 8, 8), 1);
  }

  RecordingEvents* events;
  RecordingToolOwner tools;
  platform::ComPtr<ISorvaneEventSource> source;
};

TEST_F(SorvaneMouse, EachModeCallsInTheirOrder) {
  struct Case {
    const char* name;
    std::int32_t mode;
    std::vector<Step> script;
    std::vector<std::string> expected;
  } const cases[] = {
      {"draw a length",
       4,
       {{Act::Press, 160, 120}, {Act::Drag, 170, 125}, {Act::Release, 170, 125}},
       {"MouseDown 1 0 160 120 10 20", "Down 4 160 120 1 0 100x100", "MouseMove 0 170 125 20 25 45",
        "Move 4 170 125 160 120 1 100x100", "Up 4 170 125 1 0 100x100", "MouseUp 1 0 170 125 20 25",
        "Click"}},
      {"edit shapes",
       3,
       {{Act::Press, 160, 120}, {Act::Drag, 170, 125}, {Act::Release, 170, 125}},
       {"MouseDown 1 0 160 120 10 20", "Down 3 160 120 1 0 100x100", "MouseMove 0 170 125 20 25 45",
        "Move 3 170 125 160 120 1 100x100", "Up 3 170 125 1 0 100x100", "MouseUp 1 0 170 125 20 25",
        "Click"}},
      {"select an area, dragged backwards",
       12,
       {{Act::Press, 170, 130}, {Act::Drag, 160, 120}, {Act::Release, 160, 120}},
       {"MouseDown 1 0 170 130 20 30", "Down 12 170 130 1 0 100x100",
        "MouseMove 0 160 120 10 20 30", "Move 12 160 120 170 130 1 100x100",
        "SelectArea 10 20 20 30", "Up 12 160 120 1 0 100x100", "MouseUp 1 0 160 120 10 20",
        "Click"}},
      {"select outside the view starts no band",
       12,
       {{Act::Press, 20, 20}, {Act::Release, 30, 30}},
       {"MouseDown 1 0 20 20 -130 -80", "Up 12 30 30 1 0 100x100", "MouseUp 1 0 30 30 -120 -70",
        "Click"}},
      {"double click: the double-click event before the second mouse-down",
       4,
       {{Act::Press, 160, 120},
        {Act::Release, 160, 120},
        {Act::DoubleClick, 160, 120},
        {Act::Release, 160, 120}},
       {"MouseDown 1 0 160 120 10 20", "Down 4 160 120 1 0 100x100", "Up 4 160 120 1 0 100x100",
        "MouseUp 1 0 160 120 10 20", "Click", "DoubleClick 4 160 120 1 0 100x100", "DblClick",
        "MouseDown 1 0 160 120 10 20", "Down 4 160 120 1 0 100x100", "Up 4 160 120 1 0 100x100",
        "MouseUp 1 0 160 120 10 20"}},
      {"keys reach the tools whole; the event's Shift is 0 for Shift with Ctrl",
       3,
       {{Act::Press, 160, 120, Qt::ShiftModifier | Qt::ControlModifier},
        {Act::Release, 160, 120, Qt::ShiftModifier}},
       {"MouseDown 1 0 160 120 10 20", "Down 3 160 120 1 5 100x100", "Up 3 160 120 1 1 100x100",
        "MouseUp 1 1 160 120 10 20", "Click"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case reloads the pattern, so state from the previous case's mode doesn't carry over.
    loadPattern();
    ASSERT_EQ(control->SelectTool(c.mode), S_OK);
    // Cleared after SelectTool, so any events from switching mode stay out of the comparison.
    events->calls.clear();
    run(c.script);
    EXPECT_EQ(events->calls, c.expected);
  }
}

TEST_F(SorvaneMouse, WindowFromADraggedArea) {
  loadPattern();
  control->SelectTool(1);
  // Dragged backwards from image (20, 30) to (10, 20); the window comes from the covered area
  // whatever the drag direction.
  run({{Act::Press, 170, 130}, {Act::Drag, 160, 120}, {Act::Release, 160, 120}});
  double width = 0, center = 0;
  control->GetWindowWidthCenter(&width, &center);
  EXPECT_EQ(width, 20);  // image (10..20, 20..30): values 30..50
  EXPECT_EQ(center, 40);
  // A press outside the view starts no band; the release changes nothing.
  run({{Act::Press, 10, 10}, {Act::Drag, 200, 200}, {Act::Release, 200, 200}});
  control->GetWindowWidthCenter(&width, &center);
  // The width is still the 20 from the first drag.
  EXPECT_EQ(width, 20);
}

TEST_F(SorvaneMouse, PanStopsAtTheEdges) {
  loadPattern();
  // 100 x 4 = 400 rows on a 300-pixel height leaves 100 screen pixels, or 25 image rows, to
  // scroll; centred, that gives OriginY 12.5.
  control->ZoomSet(4.0);  // 400 x 400 on 400 x 300: only rows overflow
  const ViewGeometry& g = sorvane->geometry();
  ASSERT_DOUBLE_EQ(g.OriginY, 12.5);
  control->SelectTool(0);
  struct Case {
    int fromY, toY, dx;
    double originY;
  } const cases[] = {{100, 120, 40, 7.5}, {200, 0, 0, 25.0}, {0, 280, 0, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.originY);
    run({{Act::Press, 200, c.fromY}, {Act::Drag, 200 + c.dx, c.toY}, {Act::Release, 200, c.toY}});
    EXPECT_DOUBLE_EQ(g.OriginY, c.originY);
    // The 40-pixel sideways drag in the first case must not move the columns, which fit the width.
    EXPECT_DOUBLE_EQ(g.OriginX, 0.0) << "the columns fit: no horizontal pan";
  }
}

TEST_F(SorvaneMouse, GlassLeavesTheViewAsItWasOnceReleased) {
  loadPattern();
  const QImage before = screenshot();
  for (double zoom : {1.0, 3.0, 8.0}) {
    SCOPED_TRACE(zoom);
    control->SetMagnify(zoom, 120, 80, 0x0000FF);
    control->SelectTool(2);
    // The press is at the image's top-left corner; the zigzag then reaches x = 370, wraps y
    // through (x * 3) % 300, and ends at the far corner (399, 299).
    std::vector<Step> script{{Act::Press, 150, 100}};
    for (int x = 0; x <= 400; x += 37) script.push_back({Act::Drag, x, (x * 3) % 300});
    script.push_back({Act::Drag, 399, 299});
    run(script);
    EXPECT_NE(screenshot(), before) << "the glass shows while held";
    run({{Act::Release, 399, 299}});
    // Each pass ends with a release, so the next zoom starts from the unmagnified view that before
    // captured.
    EXPECT_EQ(screenshot(), before);
  }
}

// A glass moved away leaves the picture behind it as it was composed: after a plain move, and
// after a new window composed the picture while the glass was held.
TEST_F(SorvaneMouse, GlassMovedAwayLeavesThePictureBehindIt) {
  loadPattern();
  control->SetMagnify(2.0, 60, 40, 0x0000FF);
  control->SelectTool(2);
  // The glass is 60 x 40 around the mouse; the image is paint-box (150..249, 100..199).
  const QRect first(138, 108, 64, 44);   // around (170, 130)
  const QRect second(198, 158, 64, 44);  // around (230, 180)
  const QImage before = screenshot();
  run({{Act::Press, 165, 125}, {Act::Drag, 170, 130}});
  ASSERT_NE(screenshot().copy(first), before.copy(first)) << "the glass shows";
  run({{Act::Drag, 230, 180}});
  EXPECT_EQ(screenshot().copy(first), before.copy(first));

  // The window changes while the glass is held. The glass then returns to the first spot, so the
  // area at the second spot shows the picture composed with the new window.
  control->SetWindowWidthCenter(60, 70);
  run({{Act::Drag, 170, 130}});
  const QImage held = screenshot();
  run({{Act::Release, 170, 130}});
  const QImage rewindowed = screenshot();
  ASSERT_NE(rewindowed.copy(second), before.copy(second)) << "the new window shows";
  // The picture left behind at the second spot while held must match what the view shows after the
  // release.
  EXPECT_EQ(held.copy(second), rewindowed.copy(second));
}

TEST_F(SorvaneMouse, ModeAndCursorMembers) {
  loadPattern();
  QWidget* w = sorvane->widget();
  struct Case {
    std::int32_t select;
    std::int32_t mode;
    Qt::CursorShape cursor;
  } const cases[] = {{0, 0, Qt::SizeAllCursor}, {1, 1, Qt::CrossCursor}, {2, 2, Qt::CrossCursor},
                     {3, 3, Qt::ArrowCursor},   {5, 5, Qt::CrossCursor}, {12, 12, Qt::CrossCursor},
                     {13, 0, Qt::ArrowCursor}};
  std::int32_t mode = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.select);
    control->SelectTool(c.select);
    control->get_ToolIndex(&mode);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(w->cursor().shape(), c.cursor);
  }
  // put_ToolIndex with 5 is not the same as SelectTool with 5: it leaves mode 0 with the move
  // cursor.
  control->put_ToolIndex(5);
  control->get_ToolIndex(&mode);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(w->cursor().shape(), Qt::SizeAllCursor);
  control->put_ToolIndex(1);
  EXPECT_EQ(w->cursor().shape(), Qt::CrossCursor);

  tools.drawing = true;  // a polygon half drawn
  // With a polygon half drawn, selecting another tool keeps the current mode, 1.
  control->SelectTool(4);
  control->get_ToolIndex(&mode);
  EXPECT_EQ(mode, 1);
  tools.drawing = false;

  control->SetCursor(13);
  EXPECT_EQ(w->cursor().shape(), Qt::PointingHandCursor);
  control->SetCursor(15);
  EXPECT_EQ(w->cursor().shape(), Qt::BlankCursor);
  control->SetCursor(99);
  EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);
  control->get_ToolIndex(&mode);
  EXPECT_EQ(mode, 1) << "SetCursor keeps the mode";

  // Unusable glass settings keep the glass.
  control->SetMagnify(3.0, 200, 100, 0x00FF00);
  // A negative zoom, zero width and huge height: none of the three is taken, as the checks below
  // show.
  control->SetMagnify(-1.0, 0, 100000, 0);
  const TMagGlass& glass = sorvane->controller().pointer.MagGlass;
  EXPECT_EQ(glass.Zoom, 3.0);
  EXPECT_EQ(glass.Width, 200);
  EXPECT_EQ(glass.Height, 100);
}

}  // namespace
}  // namespace velmora::viewer::testing

namespace velmora::viewer::testing {
namespace {

// Bounding box of the pixels in `area` that differ between the two pictures.
QRect changed(const QImage& a, const QImage& b, QRect area) {
  // Starts empty and grows by one-pixel rects, so no differing pixel gives an empty QRect. The
  // loops include the area's right and bottom edges.
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
  return box;
}

// The overlay drawn line by line the plain way: each text laid out anew at its baseline.
void drawOverlayLineByLine(QImage& surface, const SorvaneController& c) {
  const ScreenTextLines lines = overlayTexts(c);
  QPainter painter(&surface);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setFont(overlayFont(c));
  const QFontMetrics metrics = painter.fontMetrics();
  const int h = metrics.height();
  // y is the top of the line; adding the ascent gives the baseline drawText expects.
  const auto text = [&](int x, int y, const std::u16string& s) {
    painter.drawText(QPoint(x, y + metrics.ascent()), QString::fromStdU16String(s));
  };
  // Two whole passes: black at the given spot, then white one pixel right and down, so the white
  // sits over a black shadow.
  for (int d : {0, 1}) {
    painter.setPen(d ? Qt::white : Qt::black);
    for (int i = 0; i < 7; ++i)
      if (i != 4) text(7 + d, i * h + 5 + d, lines.topLeft[i]);
    for (int i = 0; i < 3; ++i) {
      const QString s = QString::fromStdU16String(lines.topRight[i]);
      // Right-aligned so each text ends 12 pixels from the right edge in the black pass and 11 in
      // the white pass.
      text(surface.width() - metrics.horizontalAdvance(s) - 12 + d, i * h + 5 + d,
           lines.topRight[i]);
    }
    text(7 + d, surface.height() - h - 6 + d, lines.window);
  }
  for (std::size_t k = 0; k < lines.modalityLines.size(); ++k) {
    const int line = 6 - static_cast<int>(k);
    painter.setPen(Qt::black);
    // Each modality line gets its own black-then-white pair, unlike the two whole passes above.
    // Where strokes overlap the later pen wins, so this order is part of what the comparison
    // checks.
    text(7, surface.height() - line * h - 6, lines.modalityLines[k]);
    painter.setPen(Qt::white);
    text(8, surface.height() - line * h - 5, lines.modalityLines[k]);
  }
}

class SorvaneOverlay : public SorvaneTest {
 protected:
  // A 300 x 200 CT image whose patient is 张三.
  void loadCtWithChineseName() {
    ImageSpec s;
    s.rows = 200;
    s.columns = 300;
    s.modality = "CT";
    // A file load reports 0 on success here, where the raw loads report 1. Every pixel is 90.
    ASSERT_EQ(loadFile(file("ct.dcm", nativeFile(Enc::ExplicitLE, s, Bytes(200 * 300, 90)))), 0);
    Variant inserted;
    const std::string name = "\xD5\xC5\xC8\xFD";  // 张三 in GBK
    // 0x00100010 is the DICOM Patient's Name tag, inserted with VR PN and a length of 4 bytes.
    control->InsertElem(0x00100010, u"PN", 4, std::vector<uint8_t>(name.begin(), name.end()),
                        &inserted);
    // Redrawn so the overlay picks up the inserted name.
    control->DicomReDraw();
  }
};

// The overlay keeps its lines laid out between compositions; what it draws is what drawing each
// line anew draws, through a change of window (one line changes) and of font.
TEST_F(SorvaneOverlay, TextKeptLaidOutDrawsAsEachLineAnew) {
  ASSERT_NO_FATAL_FAILURE(loadCtWithChineseName());
  const auto compare = [&](const char* step) {
    SCOPED_TRACE(step);
    // Each step paints onto a fresh 400 x 300 background, so nothing from an earlier comparison
    // remains.
    QImage kept(400, 300, QImage::Format_RGB32);
    kept.fill(QColor(90, 100, 110));
    QImage anew = kept;
    // A deep copy, kept to show DrawScreenText changed something; anew detaches from kept once
    // painted.
    const QImage background = kept.copy();
    DrawScreenText(kept, sorvane->controller());
    EXPECT_NE(kept, background);
    drawOverlayLineByLine(anew, sorvane->controller());
    EXPECT_EQ(kept, anew);
  };
  compare("first");
  // The second call composes from the layout kept by the first and must still match.
  compare("again");
  control->SetWindowWidthCenter(350.5f, 41.25f);
  compare("new window");
  // Font changes go straight into the controller's view, so the comparison checks that the kept
  // layout follows the new font.
  sorvane->controller().view.FontHeight = -15;
  sorvane->controller().view.FontBold = true;
  compare("bigger bold font");
}

TEST_F(SorvaneOverlay, TextAtItsPlacesWithChineseNames) {
  ASSERT_NO_FATAL_FAILURE(loadCtWithChineseName());
  const QImage on = screenshot();
  control->ScreenTextOn(false);
  const QImage off = screenshot();
  control->ScreenTextOn(true);
  const int W = on.width(), H = on.height();
  // Each region is one quarter of the widget; only the overlay differs between on and off, so each
  // box bounds one group of text.
  const QRect topLeft = changed(on, off, QRect(0, 0, W / 2, H / 2));
  const QRect topRight = changed(on, off, QRect(W / 2, 0, W / 2, H / 2));
  const QRect bottom = changed(on, off, QRect(0, H / 2, W / 2, H / 2));
  ASSERT_FALSE(topLeft.isEmpty());
  // The black pass starts at x 7 and the white at 8; a glyph's side bearing can push the first
  // changed pixel one further.
  EXPECT_GE(topLeft.left(), 7);
  EXPECT_LE(topLeft.left(), 9);
  ASSERT_FALSE(topRight.isEmpty());
  EXPECT_LE(topRight.right(), W - 12) << "right-aligned to FW - 12 (white pass one further)";
  EXPECT_GE(topRight.right(), W - 15);
  ASSERT_FALSE(bottom.isEmpty());
  const QFontMetrics metrics(overlayFont(sorvane->controller()));
  // The bottom box reaching within one line height of H - 6 puts the window line at the bottom
  // edge.
  EXPECT_GE(bottom.bottom(), H - 6 - metrics.height()) << "the window line at the bottom edge";
  // More than 40 pixels tall means the CT lines sit above the window line, not just the window
  // line alone.
  EXPECT_GT(bottom.height(), 40) << "the CT lines above the window line";
  // The font chain holds glyphs for the name.
  EXPECT_TRUE(metrics.inFontUcs4(U'\u5F20')) << "a CJK face in the chain";
}

}  // namespace
}  // namespace velmora::viewer::testing
