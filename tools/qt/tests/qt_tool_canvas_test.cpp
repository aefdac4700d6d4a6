/*
 * Tests the Qt canvas and the text editor form offscreen, against the shared QApplication. They
 * check that inverted drawing repeated undoes itself for both pen widths, that Not mode changes
 * only the stroked pixels, and that text is placed by the top of its cell. They also check that
 * the editor applies the font and wrapping, and that it reports deactivation when closed but not
 * when the tool hides it.
 */
#include "tools/qt/qt_tool_canvas.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>

#include "qt_app.h"
#include "tools/core/measure_tool.h"
#include "tools/qt/text_editor_form.h"

namespace velmora::tools {
namespace {

// Deterministic pseudo-random pixels, so an inversion that fails to undo anywhere shows up as a
// mismatch: a linear congruential step from a fixed seed whose upper 24 bits become the colour,
// with alpha forced opaque.
QImage noise(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  quint32 seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      img.setPixel(x, y, 0xFF000000u | (seed >> 8));
    }
  return img;
}

TEST(QtToolCanvas, InvertedFeedbackDrawnTwiceRestoresTheSurface) {
  app();
  const ViewMapping m{0.0, 0.0, 0, 0, 1.0};
  const ViewRect r{0, 0, 120, 100};
  // Width 1 takes the flat-cap path and width 3 takes round caps, so both pen set-ups are checked.
  for (int width : {1, 3}) {
    SCOPED_TRACE(width);
    QImage surface = noise(120, 100);
    const QImage before = surface.copy();
    TMeasureTool tool;
    {
      QtToolCanvas c(surface);
      c.setPenWidth(width);
      // Rubber bands of a length, a box and an ellipse, then every one of them again.
      for (int pass = 0; pass < 2; ++pass) {
        tool.StartShape(kLengthCode, c, MouseButton::Left, 10, 10, m, r);
        tool.TrackShape(kLengthCode, c, 90, 60, 10, 10, m, r);
        tool.DeleteAllShapes();
        c.setPenMode(PenMode::Not);
        c.polyline({{5, 5}, {5, 80}, {100, 80}, {100, 5}, {5, 5}});
        c.ellipseOutline({20, 20, 90, 70});
        c.setPenMode(PenMode::Copy);
      }
    }
    EXPECT_NE(surface.constBits(), nullptr);
    // The canvas went out of scope before this check, and each of its painters ended within its
    // own drawing call.
    EXPECT_TRUE(surface == before);
  }
}

TEST(QtToolCanvas, FeedbackInvertsOnlyAlongTheLine) {
  app();
  QImage surface(40, 40, QImage::Format_RGB32);
  surface.fill(QColor(10, 20, 30));
  {
    QtToolCanvas c(surface);
    c.setPenMode(PenMode::Not);
    c.line(5, 10, 30, 10);
  }
  // Inverting (10,20,30) gives 255 minus each channel, (245,235,225); the pixel two rows below the
  // one-pixel line stays unchanged.
  EXPECT_EQ(surface.pixel(10, 10), qRgb(245, 235, 225));
  EXPECT_EQ(surface.pixel(10, 12), qRgb(10, 20, 30));
}

TEST(QtToolCanvas, TextTopSitsAtTheGivenY) {
  app();
  QImage surface(200, 80, QImage::Format_RGB32);
  surface.fill(Qt::black);
  {
    QtToolCanvas c(surface);
    ToolFont f;
    f.Size = 20;
    c.setFont(f);
    // A clear brush, so that only glyph pixels differ from black.
    c.setBrushStyle(BrushStyle::Clear);
    c.textOut(10, 30, "H");
  }
  int top = -1;
  for (int y = 0; y < surface.height() && top < 0; ++y)
    for (int x = 0; x < surface.width(); ++x)
      if (surface.pixel(x, y) != qRgb(0, 0, 0)) {
        top = y;
        break;
      }
  // The glyph starts a little below the top of its cell, never above it.
  EXPECT_GE(top, 30);
  // The glyph's top must not rise above the given y, which is where it would go if y were taken as
  // the baseline.
  EXPECT_LT(top, 45);
  EXPECT_EQ(QColor(surface.pixel(15, 40)).rgb() == qRgb(0, 0, 0) ? 0 : 1, 1);
}

TEST(TextEditorForm, ShowsWithTheFontAndStoresOnDeactivation) {
  app();
  TextEditorForm form;
  int deactivations = 0;
  form.onDeactivate = [&] { ++deactivations; };
  ToolFont f;
  f.Name = "DejaVu Sans";
  f.Size = 14;
  f.Bold = true;
  f.FontColor = 0x0000FF;
  // The text holds a line break; showing the editor turns wrapping on, unlike the no-wrap mode set
  // at construction.
  form.showEditor({30, 40, 160, 120}, f, "line 1\nline 2");
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.geometry().size(), QSize(160, 120));
  EXPECT_EQ(form.memo()->font().pointSize(), 14);
  EXPECT_TRUE(form.memo()->font().bold());
  EXPECT_EQ(form.memo()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(form.editorText(), "line 1\nline 2");
  form.memo()->setPlainText(QString::fromUtf8("肺结节\n右上叶"));
  EXPECT_EQ(form.editorText(), "肺结节\n右上叶");
  form.close();  // closing the window stores like losing the activation
  EXPECT_EQ(deactivations, 1);
  form.showEditor({30, 40, 160, 120}, f, "");
  form.hideEditor();  // the tool hiding it is no deactivation
  EXPECT_EQ(deactivations, 1);
}

}  // namespace
}  // namespace velmora::tools
