#include "viewer/widget/overlay_painter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStaticText>
#include <unordered_map>
#include <utility>

#include "viewer/core/overlay_text.h"
#include "viewer/widget/paint_surface.h"

namespace velmora::viewer {

QFont overlayFont(const SorvaneController& c) {
  QFont font;
  // "MS Sans Serif" does not exist here; DejaVu Sans stands in, the CJK faces give the glyphs
  // of Chinese names.
  font.setFamilies({QString::fromStdU16String(c.view.FontName), QStringLiteral("DejaVu Sans"),
                    QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
  font.setPixelSize(c.view.FontHeight < 0 ? -c.view.FontHeight : std::max(c.view.FontHeight, 1));
  font.setBold(c.view.FontBold);
  font.setItalic(c.view.FontItalic);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

namespace {

// The overlay lines laid out once and kept between compositions: a window drag changes one line
// of the overlay, and laying a line out costs far more than drawing it. Used on the GUI thread.
class LaidOutLines {
 public:
  struct Line {
    QStaticText text;
    int advance = 0;
  };

  const Line& line(const std::u16string& s, const QFont& font) {
    if (font != font_ || lines_.size() >= kMaxLines) {
      lines_.clear();
      font_ = font;
    }
    auto it = lines_.find(s);
    if (it == lines_.end()) {
      Line line;
      const QString text = QString::fromStdU16String(s);
      line.text.setText(text);
      line.text.setTextFormat(Qt::PlainText);
      line.text.prepare(QTransform(), font);
      line.advance = QFontMetrics(font).horizontalAdvance(text);
      it = lines_.emplace(s, std::move(line)).first;
    }
    return it->second;
  }

 private:
  static constexpr std::size_t kMaxLines = 64;
  QFont font_;
  std::unordered_map<std::u16string, Line> lines_;
};

}  // namespace

void DrawScreenText(QImage& surface, const SorvaneController& c) {
  static LaidOutLines laidOut;
  const ScreenTextLines lines = overlayTexts(c);
  QPainter painter(&surface);
  PaintSurface::setCopy(painter);
  const QFont font = overlayFont(c);
  painter.setFont(font);
  const QFontMetrics metrics = painter.fontMetrics();
  const int h = metrics.height();
  const int H = surface.height();
  const int FW = surface.width();
  // Text whose top-left corner is (x, y).
  const auto text = [&](int x, int y, const std::u16string& s) {
    painter.drawStaticText(QPoint(x, y), laidOut.line(s, font).text);
  };
  const auto pass = [&](int d) {
    for (int i = 0; i < 7; ++i)
      if (i != 4) text(7 + d, i * h + 5 + d, lines.topLeft[i]);
    for (int i = 0; i < 3; ++i) {
      const int advance = laidOut.line(lines.topRight[i], font).advance;
      text(FW - advance - 12 + d, i * h + 5 + d, lines.topRight[i]);
    }
    text(7 + d, H - h - 6 + d, lines.window);
  };
  painter.setPen(Qt::black);
  pass(0);
  painter.setPen(Qt::white);
  pass(1);
  for (std::size_t k = 0; k < lines.modalityLines.size(); ++k) {
    const int line = 6 - static_cast<int>(k);
    painter.setPen(Qt::black);
    text(7, H - line * h - 6, lines.modalityLines[k]);
    painter.setPen(Qt::white);
    text(8, H - line * h - 5, lines.modalityLines[k]);
  }
}

}  // namespace velmora::viewer
