/*
 * Turns a report template and one case into painted pages. The constructor loads up to six case
 * pictures when the template has a title band. paginate measures every rich-text item in its box
 * on the target device and keeps what fits for the first page. It joins the rest into one
 * continuation text, laid into the overflow area page after page. paintPage draws the first page's
 * bound texts, lines and pictures, then each page's flows, using pxPerMm_ and pages_ as the last
 * paginate left them. So paginate must run for the same device first; render and renderImages do
 * that.
 */
#include "report_renderer.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <filesystem>

#include "findings_text.h"
#include "ink_faces.h"

namespace velmora::workstation::print {
namespace {

// Turns a device's dots per inch into pixels per millimetre, and the page's millimetres into image
// pixels.
constexpr double kMmPerInch = 25.4;
// The first page counts toward this limit, so at most 199 continuation pages are made; any text
// still left after them is not laid out.
constexpr int kMaxPages = 200;  // a runaway layout (a box too small for one line) stops here

// Passes the byte count explicitly, so the whole string is converted even if it holds NUL bytes.
QString fromUtf8(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The stretches of `shifts` within [from, to), moved so that `from` lands on `at`.
QList<TextShift> sliceShifts(const QList<TextShift>& shifts, qsizetype from, qsizetype to,
                             qsizetype at) {
  // Example: a stretch {5, 12}, cut to [8, 20) and moved to 0, becomes {0, 4}. Stretches wholly
  // outside the range give begin >= end and are dropped.
  QList<TextShift> out;
  for (const TextShift& s : shifts) {
    const qsizetype begin = std::max(s.begin, from);
    const qsizetype end = std::min(s.end, to);
    if (begin < end) out.push_back({begin - from + at, end - from + at, s.shift});
  }
  return out;
}

// Lays `text` into a box `width` x `height` device pixels; returns the length of the text that
// fit (whole lines). Draws at `origin` when a painter is given. `shifts` raise and lower parts.
qsizetype flowText(const QString& text, const QList<TextShift>& shifts, const QFont& font,
                   const QPaintDevice* device, double width, double height, QPainter* painter,
                   QPointF origin) {
  // Each '\n' starts a new paragraph with its own layout. `start` is the paragraph's offset in
  // `text`, so results can be given as offsets into the whole text.
  const QStringList paragraphs = text.split(QLatin1Char('\n'));
  double y = 0;
  qsizetype start = 0;
  for (qsizetype p = 0; p < paragraphs.size(); ++p) {
    // QTextLayout wants a non-const device; measuring on it gives line heights and widths in that
    // device's pixels.
    QTextLayout layout(paragraphs[p], font, const_cast<QPaintDevice*>(device));
    // The ink formats come first; the raise and lower ranges are appended, with shifts moved to
    // offsets local to this paragraph.
    QList<QTextLayout::FormatRange> formats = inkFormats(paragraphs[p], font);
    for (const TextShift& s : sliceShifts(shifts, start, start + paragraphs[p].size(), 0)) {
      QTextLayout::FormatRange range;
      range.start = static_cast<int>(s.begin);
      range.length = static_cast<int>(s.end - s.begin);
      // A positive shift raises the stretch; any other value lowers it.
      range.format.setVerticalAlignment(s.shift > 0 ? QTextCharFormat::AlignSuperScript
                                                    : QTextCharFormat::AlignSubScript);
      formats.push_back(range);
    }
    layout.setFormats(formats);
    QTextOption option;
    // Breaks inside a word when no boundary fits, so a long run without spaces still wraps to the
    // box width and never widens it.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // Lines are positioned relative to the paragraph's top; `y` keeps running down the box across
    // paragraphs, and startY is added back when drawing.
    double startY = y;
    int cut = -1;
    for (;;) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      if (y + line.height() > height) {
        cut = line.textStart();
        break;
      }
      // Only lines that fit get a position; the rest keep none and are skipped when drawing.
      line.setPosition(QPointF(0, y - startY));
      y += line.height();
    }
    layout.endLayout();
    if (painter) {
      // Only the lines that fit were positioned; the cut line has no position and is clipped.
      for (int i = 0; i < layout.lineCount(); ++i) {
        QTextLine line = layout.lineAt(i);
        // Lines from the cut on were created but never positioned, so drawing stops at them.
        if (cut >= 0 && line.textStart() >= cut) break;
        line.draw(painter, origin + QPointF(0, startY));
      }
    }
    // A cut at 0 (the paragraph's first line does not fit) returns the paragraph's start, so the
    // caller keeps everything before it.
    if (cut >= 0) return start + cut;
    // Adds one for the '\n' that split() removed, keeping `start` aligned with the original text.
    start += paragraphs[p].size() + 1;
  }
  // Every paragraph fit, so the whole text is kept.
  return text.size();
}

// Layout rectangles are in millimetres; `f` is pixels per millimetre.
QRectF toPx(const LayoutRect& r, double f) { return QRectF(r.x * f, r.y * f, r.w * f, r.h * f); }

}  // namespace

// Pictures are loaded only when the template has a title band and at least one image is asked for.
// Pictures 1 to min(imageCount, 6) are tried in turn. One is skipped when the layout gives its
// name no place, or when the case folder's rpt<n>.bmp cannot be read. Each kept image is converted
// to RGB32.
ReportRenderer::ReportRenderer(ReportLayout layout, CaseSnapshot snapshot, int imageCount,
                               QString hostName)
    : layout_(std::move(layout)),
      snapshot_(std::move(snapshot)),
      imageCount_(imageCount),
      hostName_(std::move(hostName)) {
  if (!hasTitleBand() || imageCount_ <= 0) return;
  for (int n = 1; n <= imageCount_ && n <= 6; ++n) {
    const std::string name = "Picture" + std::to_string(n);
    auto place = layout_.picturePlace(name, imageCount_);
    if (!place) continue;
    auto file = std::filesystem::path(snapshot_.caseDir()) / ("rpt" + std::to_string(n) + ".bmp");
    QImage image(QString::fromStdString(file.string()));
    if (image.isNull()) continue;
    pictures_.push_back(
        {QString::fromStdString(name), *place, image.convertToFormat(QImage::Format_RGB32)});
  }
}

// The title band is looked up by the band name ReportTitle1.
bool ReportRenderer::hasTitleBand() const { return layout_.hasBand("ReportTitle1"); }

// Checked in order: the HostName variable with a non-empty host name; then a bound field, whose
// snapshot column value is shown, or nothing when the column is absent; otherwise the template's
// own text. An item with any other variable and no field shows its template text.
QString ReportRenderer::itemText(const LayoutItem& item) const {
  if (!item.var.empty() && item.var == "HostName" && !hostName_.isEmpty()) return hostName_;
  if (!item.field.empty()) {
    if (auto value = snapshot_.column(item.field)) return fromUtf8(*value);
    return {};
  }
  return fromUtf8(item.text);
}

QString ReportRenderer::richText(const LayoutItem& item) const { return richContent(item).text; }

// The column is the item's field, or its name when no field is bound; an absent column gives empty
// text and no shifts. findingsText gives UTF-8 text with shifts in byte offsets. `at` turns a byte
// offset into a QString offset by decoding the prefix: the three bytes of one CJK character count
// as one UTF-16 unit.
ReportRenderer::Shifted ReportRenderer::richContent(const LayoutItem& item) const {
  auto value = snapshot_.column(item.field.empty() ? item.name : item.field);
  if (!value) return {};
  const FindingsText read = findingsText(*value);
  Shifted out{fromUtf8(read.text), {}};
  const auto at = [&](size_t byte) {
    return QString::fromUtf8(read.text.data(), static_cast<qsizetype>(byte)).size();
  };
  for (const RtfShift& s : read.shifts) out.shifts.push_back({at(s.begin), at(s.end), s.shift});
  return out;
}

QFont ReportRenderer::fontFor(double size, bool bold, const QPaintDevice* device) const {
  // The template names one face or a list: later faces give the glyphs earlier ones lack.
  QStringList families;
  for (const QString& family : fromUtf8(layout_.fontFamily).split(QLatin1Char(',')))
    if (!family.trimmed().isEmpty()) families << family.trimmed();
  if (families.isEmpty())
    families = {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")};
  QFont font(families.front());
  font.setFamilies(families);
  font.setStyleHint(QFont::SansSerif);
  // Sizes are points of the page: pixels of this device.
  font.setPixelSize(std::max(1, qRound(size / 72.0 * device->logicalDpiY())));
  font.setBold(bold);
  return font;
}

// Example: fontSize 12, box 100 px, text 150 px wide gives 12 * 100 / 150 * 0.98 = 7.84 points.
// This is above the floor of 4.8 (0.4 * 12), so the text is measured again at 7.84. It is elided
// only if still too wide. Empty text (advance 0) is left alone.
void ReportRenderer::fitValue(QString& text, QFont& font, const LayoutItem& item, double width,
                              const QPaintDevice* device) const {
  // A value wider than its box shrinks down to a smallest size, then is cut with a mark.
  constexpr double kSmallest = 0.4;
  const double advance = QFontMetricsF(font, device).horizontalAdvance(text);
  if (advance <= width || advance <= 0) return;
  const double size = std::max(item.fontSize * kSmallest, item.fontSize * width / advance * 0.98);
  font = fontFor(size, item.bold, device);
  const QFontMetricsF metrics(font, device);
  if (metrics.horizontalAdvance(text) > width)
    text = metrics.elidedText(text, Qt::ElideRight, width);
}

// Example: 300 dpi gives 300 / 25.4, about 11.81 pixels per millimetre. Pages are rebuilt from
// scratch on every call.
int ReportRenderer::paginate(const QPaintDevice* device) {
  pxPerMm_ = device->logicalDpiX() / kMmPerInch;
  pages_.clear();
  Page first;
  first.first = true;
  QString overflowText;
  QList<TextShift> overflowShifts;
  // The last item that overflows sets the size of all continuation text; the default applies only
  // when nothing overflows.
  double overflowSize = 10.5;
  // Every rich-text item after the first in template order counts as continued, and may get its
  // heading before its continuation.
  bool firstRichText = true;
  for (const auto& item : layout_.items) {
    if (item.kind != LayoutItemKind::RichText) continue;
    const bool continued = !firstRichText;
    firstRichText = false;
    const Shifted content = richContent(item);
    const QString& text = content.text;
    QRectF box = toPx(item.rect, pxPerMm_);
    const qsizetype fit = flowText(text, content.shifts, fontFor(item.fontSize, item.bold, device),
                                   device, box.width(), box.height(), nullptr, {});
    // The first page keeps the part that fit, with the shifts that fall inside it.
    first.flows.push_back({item.rect, text.left(fit), sliceShifts(content.shifts, 0, fit, 0),
                           item.fontSize, item.bold});
    if (fit < text.size()) {
      // Continuations of different items are joined by a newline, so each starts its own
      // paragraph.
      if (!overflowText.isEmpty()) overflowText += QLatin1Char('\n');
      // A later text's continuation says what it continues.
      const LayoutItem* heading = continued ? layout_.headingOf(item) : nullptr;
      if (heading) overflowText += fromUtf8(heading->text) + QLatin1Char('\n');
      // The leftover shifts are moved to the current end of overflowText, after any heading just
      // added, so they line up with the text appended next.
      overflowShifts += sliceShifts(content.shifts, fit, text.size(), overflowText.size());
      overflowText += text.mid(fit);
      overflowSize = item.fontSize;
    }
  }
  pages_.push_back(std::move(first));
  const double margin = 15;
  // Without an overflow area in the template, the page less 15 mm on each side is used.
  LayoutRect area = layout_.overflow.value_or(
      LayoutRect{margin, margin, layout_.pageWidth - 2 * margin, layout_.pageHeight - 2 * margin});
  QRectF box = toPx(area, pxPerMm_);
  QFont font = fontFor(overflowSize, false, device);
  // Each pass fills one continuation page with what fits of the remaining text, then drops that
  // part.
  while (!overflowText.isEmpty() && static_cast<int>(pages_.size()) < kMaxPages) {
    qsizetype fit = flowText(overflowText, overflowShifts, font, device, box.width(), box.height(),
                             nullptr, {});
    Page page;
    page.flows.push_back({area, overflowText.left(fit), sliceShifts(overflowShifts, 0, fit, 0),
                          overflowSize, false});
    // Not even one line fits: drop the first character rather than loop for ever.
    if (fit == 0) fit = 1;
    pages_.push_back(std::move(page));
    // The shifts are rebased to 0 before the text is cut by the same amount, so both stay in step.
    overflowShifts = sliceShifts(overflowShifts, fit, overflowText.size(), 0);
    overflowText = overflowText.mid(fit);
  }
  return pageCount();
}

// Out-of-range indexes do nothing. Pixel positions use pxPerMm_ from the last paginate, so the
// painter's device should have that resolution. save() and restore() keep the caller's pen and
// state.
void ReportRenderer::paintPage(QPainter& painter, int index) const {
  if (index < 0 || index >= pageCount()) return;
  const Page& page = pages_[static_cast<size_t>(index)];
  const QPaintDevice* device = painter.device();
  const double f = pxPerMm_;
  painter.save();
  painter.setPen(Qt::black);
  if (page.first) {
    for (const auto& item : layout_.items) {
      switch (item.kind) {
        case LayoutItemKind::Text: {
          const QRectF box = toPx(item.rect, f);
          QString text = itemText(item);
          QFont font = fontFor(item.fontSize, item.bold, device);
          // Items bound to a field or variable stay on one line and are shrunk or elided to fit;
          // literal template text wraps instead.
          const bool value = !item.field.empty() || !item.var.empty();
          int flags = Qt::AlignVCenter | (value ? 0 : Qt::TextWordWrap) |
                      (item.align == LayoutAlign::Center  ? Qt::AlignHCenter
                       : item.align == LayoutAlign::Right ? Qt::AlignRight
                                                          : Qt::AlignLeft);
          if (value) fitValue(text, font, item, box.width(), device);
          drawInkText(painter, box, flags, text, font);
          break;
        }
        case LayoutItemKind::Line: {
          QPen pen(Qt::black);
          pen.setWidthF(item.lineWidth * f);
          painter.setPen(pen);
          // A line item's rectangle holds its two end points, (x, y) and (w, h), not a box.
          painter.drawLine(QPointF(item.rect.x * f, item.rect.y * f),
                           QPointF(item.rect.w * f, item.rect.h * f));
          // Resets to the plain pen, so later text is not drawn with the line's width.
          painter.setPen(Qt::black);
          break;
        }
        case LayoutItemKind::RichText:
        case LayoutItemKind::Picture:
          break;
      }
    }
    for (const auto& picture : pictures_) {
      QRectF box = toPx(picture.rect, f);
      // Fits the image inside its box with its aspect ratio kept, and centres it. Example: a 64x48
      // image in a 100x100 box becomes 100x75, placed 12.5 px below the box's top.
      QSizeF size = QSizeF(picture.image.size()).scaled(box.size(), Qt::KeepAspectRatio);
      QRectF target(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
      painter.drawImage(target, picture.image);
    }
  }
  for (const auto& flow : page.flows) {
    QRectF box = toPx(flow.rect, f);
    // The flow's text is already only what fit during paginate. The extra pixel of height gives
    // the last of those lines room if drawing measures it a fraction taller.
    flowText(flow.text, flow.shifts, fontFor(flow.fontSize, flow.bold, device), device, box.width(),
             box.height() + 1, &painter, box.topLeft());
  }
  painter.restore();
}

// Lays out for this device first. Returns false if painting cannot begin or a new page cannot be
// started; otherwise returns the result of ending the painter.
bool ReportRenderer::render(QPagedPaintDevice& device) {
  paginate(&device);
  QPainter painter;
  if (!painter.begin(&device)) return false;
  for (int i = 0; i < pageCount(); ++i) {
    if (i > 0 && !device.newPage()) return false;
    paintPage(painter, i);
  }
  return painter.end();
}

std::vector<QImage> ReportRenderer::renderImages(double dpi) {
  // Example: 300 dpi gives 300 / 0.0254, rounded to 11811 dots per metre.
  const int dotsPerMeter = qRound(dpi / 0.0254);
  // A 1x1 image with this density reports `dpi` as its logical dpi, so paginate lays out for pages
  // of the same resolution without a full page image.
  QImage probe(1, 1, QImage::Format_RGB32);
  probe.setDotsPerMeterX(dotsPerMeter);
  probe.setDotsPerMeterY(dotsPerMeter);
  paginate(&probe);
  std::vector<QImage> images;
  // Example: an A4 page 210 mm wide at 300 dpi is 2480 pixels wide.
  const QSize size(qRound(layout_.pageWidth / kMmPerInch * dpi),
                   qRound(layout_.pageHeight / kMmPerInch * dpi));
  for (int i = 0; i < pageCount(); ++i) {
    QImage image(size, QImage::Format_RGB32);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintPage(painter, i);
    painter.end();
    images.push_back(std::move(image));
  }
  return images;
}

}  // namespace velmora::workstation::print
