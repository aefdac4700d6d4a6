// The tools as the paint box drives them, offscreen: event sequences of the polygon and the
// text editor on a real widget and surface.
#include "tools/qt/tool_session.h"

#include <gtest/gtest.h>

#include "qt_app.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QTest>

namespace velmora::tools {
namespace {

class SessionTest : public testing::Test {
 protected:
  SessionTest() {
    paintBox.resize(200, 200);
    paintBox.show();
    surface = QImage(200, 200, QImage::Format_RGB32);
    surface.fill(Qt::black);
    frame.Columns = frame.Rows = 200;
    session.owner().Repaint = [this] {
      surface.fill(Qt::black);
      session.paintShapes(surface, map);
    };
  }
  void down(int mode, int x, int y, int button = 1) {
    session.mouseDown(surface, mode, button, 0, x, y, map, view, true);
    prev = {x, y};
  }
  void move(int mode, int x, int y, bool left = false) {
    session.mouseMove(surface, mode, left, x, y, prev.x, prev.y, map, view, 200, 200, true);
    prev = {x, y};
  }
  void up(int mode, int x, int y, int button = 1) {
    session.mouseUp(surface, mode, button, x, y, map, view, frame, true);
  }
  void dbl(int mode) { session.doubleClick(surface, mode, prev.x, prev.y, map); }
  void click(int mode, int x, int y) {
    down(mode, x, y);
    up(mode, x, y);
  }

  QApplication& application = app();  // before any widget
  QWidget paintBox;
  QImage surface;
  ToolSession session{&paintBox};
  ViewMapping map{0.0, 0.0, 0, 0, 1.0};
  ViewRect view{0, 0, 200, 200};
  TGlbParam frame;
  Point prev;
};

TEST_F(SessionTest, PolygonClosedByADoubleClickIsDrawnOnTheSurface) {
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
  const TMeasureTool& t = session.owner();
  ASSERT_EQ(t.PolygonTool.count(), 1);
  EXPECT_EQ(t.PolygonTool.Shapes[0]->count(), 3);
  EXPECT_FALSE(t.IsDrawing());
  // The repaint at the mouse-up drew the closed outline in the line colour (yellow).
  EXPECT_EQ(surface.pixel(80, 20), qRgb(255, 255, 0));
  EXPECT_EQ(surface.pixel(150, 80), qRgb(255, 255, 0));
  EXPECT_EQ(surface.pixel(85, 85), qRgb(255, 255, 0));  // the closing edge
  EXPECT_EQ(surface.pixel(120, 60), qRgb(0, 0, 0));
}

TEST_F(SessionTest, TextBoxTypedInChineseIsStoredAndReopened) {
  down(kTextCode, 20, 30);
  move(kTextCode, 180, 120, true);
  up(kTextCode, 180, 120);
  TextEditorForm* editor = session.editor();
  ASSERT_TRUE(editor->isVisible());
  QPlainTextEdit* memo = editor->memo();
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("左肺结节"));
  QApplication::sendEvent(memo, &commit);
  QTest::keyClick(memo, Qt::Key_Return);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("大小"));
  QApplication::sendEvent(memo, &press);
  editor->close();  // the window closing stores like losing the activation
  const TMeasureTool& t = session.owner();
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
  // Deleting everything hides the editor without storing.
  memo->setPlainText("discarded");
  session.owner().DeleteAllShapes();
  EXPECT_FALSE(editor->isVisible());
}

}  // namespace
}  // namespace velmora::tools
