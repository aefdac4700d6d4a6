// The tools as the viewer's adapter drives them with typed events, offscreen: event sequences
// of the polygon and the text editor on a real widget and surface.
#include "viewer/widget/measure_tool_owner.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QTest>

#include "sorvane_fixture.h"
#include "viewer/widget/paint_surface.h"

namespace velmora::viewer::testing {
namespace {

using tools::kPolygonCode;
using tools::kSelectMode;
using tools::kTextCode;

class ToolAdapterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensureApplication(); }

  ToolAdapterTest() {
    paintBox.resize(200, 200);
    paintBox.show();
    surface.fit(QSize(200, 200));
    view.PaintBox = &surface;
    view.ViewWidth = view.ViewHeight = 200;
    frame.Columns = frame.Rows = 200;
    owner.measure().Repaint = [this] {
      surface.image().fill(Qt::black);
      if (!owner.IsDrawing()) owner.DrawShapes(view);
    };
  }
  void send(ToolEventKind kind, int mode, int x, int y, bool leftDown = false) {
    const ToolButton button = kind == ToolEventKind::Move ? ToolButton::None : ToolButton::Left;
    owner.mouse(view, mode, {kind, button, kNoKeys, x, y, prev.x, prev.y, leftDown}, &frame);
    if (kind != ToolEventKind::Up && kind != ToolEventKind::DoubleClick) prev = {x, y};
  }
  void down(int mode, int x, int y) { send(ToolEventKind::Down, mode, x, y, true); }
  void move(int mode, int x, int y, bool left = false) {
    send(ToolEventKind::Move, mode, x, y, left);
  }
  void up(int mode, int x, int y) { send(ToolEventKind::Up, mode, x, y); }
  void dbl(int mode) { send(ToolEventKind::DoubleClick, mode, prev.x, prev.y); }
  void click(int mode, int x, int y) {
    down(mode, x, y);
    up(mode, x, y);
  }

  QWidget paintBox;
  PaintSurface surface;
  MeasureToolOwner owner{&paintBox, nullptr};
  ToolView view;
  TGlbParam frame;
  tools::Point prev;
};

TEST_F(ToolAdapterTest, PolygonClosedByADoubleClickIsDrawnOnTheSurface) {
  click(kPolygonCode, 20, 20);
  move(kPolygonCode, 150, 20);
  click(kPolygonCode, 150, 20);
  move(kPolygonCode, 150, 150);
  // The widget's double click: the second press is the double click and then a mouse-down.
  down(kPolygonCode, 150, 150);
  up(kPolygonCode, 150, 150);
  dbl(kPolygonCode);
  down(kPolygonCode, 150, 150);
  up(kPolygonCode, 150, 150);
  const tools::TMeasureTool& t = owner.measure();
  ASSERT_EQ(t.PolygonTool.count(), 1);
  EXPECT_EQ(t.PolygonTool.Shapes[0]->count(), 3);
  EXPECT_FALSE(t.IsDrawing());
  // The repaint at the mouse-up drew the closed outline in the line colour (yellow).
  const QImage& shown = surface.image();
  EXPECT_EQ(shown.pixel(80, 20), qRgb(255, 255, 0));
  EXPECT_EQ(shown.pixel(150, 80), qRgb(255, 255, 0));
  EXPECT_EQ(shown.pixel(85, 85), qRgb(255, 255, 0));  // the closing edge
  EXPECT_EQ(shown.pixel(120, 60), qRgb(0, 0, 0));
}

TEST_F(ToolAdapterTest, TextBoxTypedInChineseIsStoredAndReopened) {
  down(kTextCode, 20, 30);
  move(kTextCode, 180, 120, true);
  up(kTextCode, 180, 120);
  tools::TextEditorForm* editor = owner.editor();
  ASSERT_TRUE(editor->isVisible());
  QPlainTextEdit* memo = editor->memo();
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("左肺结节"));
  QApplication::sendEvent(memo, &commit);
  QTest::keyClick(memo, Qt::Key_Return);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("大小"));
  QApplication::sendEvent(memo, &press);
  editor->close();  // the window closing stores like losing the activation
  const tools::TMeasureTool& t = owner.measure();
  ASSERT_EQ(t.TextTool.count(), 1);
  EXPECT_EQ(t.TextTool.Shapes[0]->Text, "左肺结节\n大小");
  EXPECT_FALSE(t.TextEditorOpen());

  // Mode 3: select it, double-click reopens the editor with its text.
  click(kSelectMode, 100, 80);
  dbl(kSelectMode);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(memo->toPlainText(), QString::fromUtf8("左肺结节\n大小"));
  // A press in mode 3 while it is open keeps the edited box selected.
  down(kSelectMode, 5, 5);
  EXPECT_TRUE(t.TextTool.Shapes[0]->Selected);
  // A new image hides the editor without storing.
  memo->setPlainText("discarded");
  owner.reset();
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(t.TextTool.count(), 0);
}

}  // namespace
}  // namespace velmora::viewer::testing
