/*
 * Implements the tools' drawing canvas on a QImage with Qt. Each drawing call opens its own
 * QPainter on the image, and begin sets that painter up from the stored pen, pen mode and brush,
 * so setters only take effect at the next drawing call. Colours arrive packed with red in the low
 * byte, and rectangles arrive as right- and bottom-exclusive ScreenRects that outlineRect converts
 * for QPainter. Text calls go through drawText, which measures with the same font it draws with.
 * With a paint box widget, the cursor identifier is kept as a dynamic property on it, so cursor()
 * reads back exactly what setCursor stored.
 */
#include "tools/qt/qt_tool_canvas.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

namespace velmora::tools {

namespace {
// Dynamic property on the paint box that holds the last tool cursor identifier; the Qt shape alone
// cannot be mapped back, because several identifiers become ArrowCursor.
const char* const kCursorProperty = "velmoraToolCursor";

QString qtext(std::string_view text) {
  // The length is passed explicitly, so the view need not be null-terminated and any embedded
  // bytes are kept.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

// Red sits in the low byte: 0x0000FF gives QColor(255, 0, 0) and 0xFF0000 gives blue; bits above
// the third byte are ignored.
QColor qColorOf(Color c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QFont qFontOf(const ToolFont& f) {
  QFont font;
  if (!f.Name.empty()) font.setFamily(QString::fromStdString(f.Name));
  // A zero or negative size becomes 1 point, because QFont does not take sizes below 1.
  font.setPointSize(f.Size > 0 ? f.Size : 1);
  font.setBold(f.Bold);
  font.setItalic(f.Italic);
  font.setUnderline(f.Underline);
  font.setStrikeOut(f.StrikeOut);
  return font;
}

Qt::CursorShape cursorShapeOf(int cursor) {
  switch (cursor) {
    case kCrSizeNESW:
      return Qt::SizeBDiagCursor;
    case kCrSizeNS:
      return Qt::SizeVerCursor;
    case kCrSizeNWSE:
      return Qt::SizeFDiagCursor;
    case kCrSizeWE:
      return Qt::SizeHorCursor;
    case kCrSizeAll:
      return Qt::SizeAllCursor;
    // Every other identifier, the default included, shows the arrow.
    default:
      return Qt::ArrowCursor;
  }
}

QtToolCanvas::QtToolCanvas(QImage& surface, QWidget* paintBox)
    : image_(&surface), paintBox_(paintBox) {}

QtToolCanvas::~QtToolCanvas() = default;

void QtToolCanvas::setPenColor(Color color) { pen_ = color; }
void QtToolCanvas::setPenWidth(int width) { width_ = width; }

void QtToolCanvas::begin(QPainter& p, bool withBrush) {
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  // Not mode flips the destination bits whatever the pen colour is, so the same stroke drawn twice
  // restores the pixels; this relies on antialiasing being off, which is set just above.
  p.setCompositionMode(mode_ == PenMode::Not ? QPainter::RasterOp_NotDestination
                                             : QPainter::CompositionMode_SourceOver);
  QPen pen(qColorOf(pen_));
  // Widths below 1 are drawn as 1.
  const int w = width_ < 1 ? 1 : width_;
  pen.setWidth(w);
  // One-pixel lines leave out their last pixel; wider ones have round ends.
  pen.setCapStyle(w == 1 ? Qt::FlatCap : Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  // Only rectangle and ellipse ask for the brush; a non-solid style leaves the interior untouched.
  if (withBrush && brushStyle_ == BrushStyle::Solid)
    p.setBrush(qColorOf(brush_));
  else
    p.setBrush(Qt::NoBrush);
}

void QtToolCanvas::polyline(const std::vector<Point>& points) {
  // A single point draws nothing, and a null image is skipped rather than painted on.
  if (points.size() < 2 || image_->isNull()) return;
  QPainter p(image_);
  begin(p, false);
  QPolygon poly;
  for (const Point& pt : points) poly << QPoint(pt.x, pt.y);
  p.drawPolyline(poly);
}

namespace {
// What a right- and bottom-exclusive rectangle covers, as QPainter takes an outlined one.
QRect outlineRect(const ScreenRect& r) {
  // {10,20,30,40} covers pixels 10..29 and 20..39, giving QRect (10,20)-(29,39), which is 20×20.
  // It is shrunk to 19×19 because QPainter's outline of a w×h rect covers w+1×h+1 pixels.
  // normalized() makes a rectangle dragged up or left come out the same.
  return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1))
      .normalized()
      .adjusted(0, 0, -1, -1);
}
}  // namespace

void QtToolCanvas::rectangle(const ScreenRect& r) {
  if (image_->isNull()) return;
  QPainter p(image_);
  begin(p, true);
  p.drawRect(outlineRect(r));
}

void QtToolCanvas::ellipse(const ScreenRect& r) {
  if (image_->isNull()) return;
  QPainter p(image_);
  begin(p, true);
  p.drawEllipse(outlineRect(r));
}

void QtToolCanvas::ellipseOutline(const ScreenRect& r) {
  if (image_->isNull()) return;
  QPainter p(image_);
  begin(p, false);
  p.drawEllipse(outlineRect(r));
}

void QtToolCanvas::drawText(int x, int y, std::string_view text, const QRect* clip) {
  if (image_->isNull()) return;
  const QString s = qtext(text);
  QFont font = qFontOf(font_);
  font.setStyleStrategy(QFont::NoAntialias);  // the label keeps the font's colour exactly
  const QFontMetrics fm(font);
  QPainter p(image_);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  p.setFont(font);
  if (clip != nullptr) p.setClipRect(*clip);
  if (brushStyle_ == BrushStyle::Solid)
    p.fillRect(QRect(x, y, fm.horizontalAdvance(s), fm.height()), qColorOf(brush_));
  p.setPen(qColorOf(font_.FontColor));
  // Qt draws at the baseline; the tools give the top of the cell.
  p.drawText(x, y + fm.ascent(), s);
}

void QtToolCanvas::textOut(int x, int y, std::string_view text) { drawText(x, y, text, nullptr); }

void QtToolCanvas::textRect(const ScreenRect& clip, int x, int y, std::string_view text) {
  // Unlike outlineRect there is no extra shrink, so the clip covers the exclusive rectangle's
  // pixels exactly; an empty or inverted clip draws nothing instead of being normalized.
  const QRect q(QPoint(clip.left, clip.top), QPoint(clip.right - 1, clip.bottom - 1));
  if (q.width() <= 0 || q.height() <= 0) return;
  drawText(x, y, text, &q);
}

int QtToolCanvas::textWidth(std::string_view text) {
  return QFontMetrics(qFontOf(font_)).horizontalAdvance(qtext(text));
}

// The height depends only on the font, not on the text.
int QtToolCanvas::textHeight(std::string_view) { return QFontMetrics(qFontOf(font_)).height(); }

int QtToolCanvas::cursor() const {
  if (paintBox_ == nullptr) return kCrDefault;
  const QVariant v = paintBox_->property(kCursorProperty);
  // If the property was never set, the default identifier is reported.
  return v.isValid() ? v.toInt() : kCrDefault;
}

void QtToolCanvas::setCursor(int cursor) {
  if (paintBox_ == nullptr) return;
  paintBox_->setProperty(kCursorProperty, cursor);
  // The property is stored before the shape, so cursor() returns the exact identifier even when it
  // maps to the arrow.
  paintBox_->setCursor(cursorShapeOf(cursor));
}

Point QtToolCanvas::clientToScreen(Point p) const {
  if (paintBox_ == nullptr) return p;
  const QPoint g = paintBox_->mapToGlobal(QPoint(p.x, p.y));
  return {g.x(), g.y()};
}

Point QtToolCanvas::screenSize() const {
  const QScreen* screen = paintBox_ != nullptr ? paintBox_->screen() : nullptr;
  // Falls back to the primary screen when there is no widget (QPointer reads null once it is
  // destroyed) or the widget has no screen; returns {0,0} when there is no screen at all.
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {0, 0};
  const QSize s = screen->size();
  return {s.width(), s.height()};
}

}  // namespace velmora::tools
