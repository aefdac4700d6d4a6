/*
 * Picks, per character, a font face that actually draws it where the face Qt would use shows it
 * blank. faceInstead asks a shared, mutex-guarded InkTable, which caches per face and character
 * whether the character is unmapped, mapped blank or drawn. inkFormats groups consecutive
 * characters needing the same face into format ranges. drawInkText lays the text out with those
 * ranges, or draws it plainly when there are none.
 */
#include "ink_faces.h"

#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextCharFormat>

namespace velmora::workstation::print {
namespace {

enum class Ink { Unmapped, Blank, Drawn };

// Characters that draw nothing by nature: spaces, controls, format marks, combining marks.
bool meantToShow(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
      return false;
    default:
      return true;
  }
}

// What each installed face does with a character, asked once per face and character.
class InkTable {
 public:
  // Results are cached per case-folded family and character. A face mapping c to glyph 0 or to an
  // empty outline counts as Blank; an uninstalled face, or one not supporting c, counts as
  // Unmapped.
  Ink inkOf(const QString& family, char32_t c) {
    QMutexLocker lock(&mutex_);
    const auto key = qMakePair(family.toCaseFolded(), c);
    auto known = inks_.constFind(key);
    if (known != inks_.constEnd()) return *known;
    const QRawFont& raw = rawFont(family);
    Ink ink = Ink::Unmapped;
    if (raw.isValid() && raw.supportsCharacter(c)) {
      const QList<quint32> glyphs = raw.glyphIndexesForString(QString::fromUcs4(&c, 1));
      ink = !glyphs.isEmpty() && glyphs.front() != 0 && !raw.pathForGlyph(glyphs.front()).isEmpty()
                ? Ink::Drawn
                : Ink::Blank;
    }
    inks_.insert(key, ink);
    return ink;
  }

  // An installed face that draws `c`, the system's general face first; empty when none does.
  QString anyFaceDrawing(char32_t c) {
    {
      QMutexLocker lock(&mutex_);
      auto known = fallbacks_.constFind(c);
      if (known != fallbacks_.constEnd()) return *known;
    }
    // The lock is not held during the search because inkOf takes the same mutex. Two threads may
    // search the same character, and the later insert stands.
    QStringList candidates{QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()};
    candidates << QFontDatabase::families();
    QString found;
    for (const QString& family : candidates) {
      if (inkOf(family, c) == Ink::Drawn) {
        found = family;
        break;
      }
    }
    QMutexLocker lock(&mutex_);
    fallbacks_.insert(c, found);
    return found;
  }

 private:
  // The face itself, or an invalid font when it is not installed (Qt would skip it too).
  const QRawFont& rawFont(const QString& family) {
    const QString key = family.toCaseFolded();
    auto known = raws_.constFind(key);
    if (known != raws_.constEnd()) return *known;
    QFont font(family);
    font.setPixelSize(32);
    QRawFont raw = QRawFont::fromFont(font);
    // QRawFont::fromFont gives whatever face Qt substitutes. A different family name means the
    // asked face is not installed, so it becomes invalid and inkOf reports Unmapped.
    if (raw.familyName().compare(family, Qt::CaseInsensitive) != 0) raw = QRawFont();
    return *raws_.insert(key, raw);
  }

  QMutex mutex_;
  QHash<QString, QRawFont> raws_;
  QHash<QPair<QString, char32_t>, Ink> inks_;
  QHash<char32_t, QString> fallbacks_;
};

InkTable& inkTable() {
  static InkTable table;
  return table;
}

// The face that should draw `c` instead of the one Qt picks; empty when Qt's pick draws it (or no
// listed face maps it, which leaves it to Qt's own fallback).
QString faceInstead(char32_t c, const QStringList& families) {
  InkTable& table = inkTable();
  // Unmapped faces are skipped, as Qt's fallback would skip them. The first drawing face is
  // returned only after an earlier face mapped c blank. For example, with {A, B}, A blank and B
  // drawn gives B; A drawn gives empty.
  bool blank = false;
  for (const QString& family : families) {
    switch (table.inkOf(family, c)) {
      case Ink::Unmapped:
        continue;
      case Ink::Drawn:
        return blank ? family : QString();
      case Ink::Blank:
        blank = true;
        continue;
    }
  }
  // Only when some listed face maps c blank and none draws it is every installed face searched.
  return blank ? table.anyFaceDrawing(c) : QString();
}

}  // namespace

QList<QTextLayout::FormatRange> inkFormats(const QString& text, const QFont& font) {
  QStringList families = font.families();
  if (families.isEmpty()) families << font.family();
  QList<QTextLayout::FormatRange> ranges;
  QString runFace;
  qsizetype runStart = 0;
  // A run whose face is empty adds no range, so it keeps the base font.
  auto endRun = [&](qsizetype at) {
    if (!runFace.isEmpty() && at > runStart) {
      QFont face(font);
      face.setFamilies({runFace});
      QTextLayout::FormatRange range;
      range.start = static_cast<int>(runStart);
      range.length = static_cast<int>(at - runStart);
      range.format.setFont(face);
      ranges << range;
    }
  };
  for (qsizetype i = 0; i < text.size();) {
    char32_t c = text.at(i).unicode();
    qsizetype width = 1;
    // A valid surrogate pair is read as one code point and advances by two; a lone surrogate stays
    // one unit.
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
      width = 2;
    }
    const QString face = meantToShow(c) ? faceInstead(c, families) : QString();
    if (face != runFace) {
      endRun(i);
      runFace = face;
      runStart = i;
    }
    i += width;
  }
  endRun(text.size());
  return ranges;
}

void drawInkText(QPainter& painter, const QRectF& box, int flags, const QString& text,
                 const QFont& font) {
  painter.setFont(font);
  const QList<QTextLayout::FormatRange> formats = inkFormats(text, font);
  if (formats.isEmpty()) {
    painter.drawText(box, flags, text);
    return;
  }
  QString shown = text;
  // drawText breaks lines at '\n'; turning them into line separators keeps those breaks in the
  // layout.
  shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(shown, font, painter.device());
  layout.setFormats(formats);
  // Only horizontal alignment goes to the layout; vertical alignment is applied below from the
  // summed line heights.
  QTextOption option(Qt::Alignment(flags) & Qt::AlignHorizontal_Mask);
  option.setWrapMode((flags & Qt::TextWordWrap) ? QTextOption::WordWrap : QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  double height = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(box.width());
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();
  double top = box.top();
  // For example, in a 100-high box with 40 of text, a centred block starts 30 down and a
  // bottom-aligned one 60 down.
  if (flags & Qt::AlignVCenter)
    top += (box.height() - height) / 2;
  else if (flags & Qt::AlignBottom)
    top += box.height() - height;
  layout.draw(&painter, QPointF(box.left(), top));
}

}  // namespace velmora::workstation::print
