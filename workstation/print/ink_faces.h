#pragma once
// Faces that draw every visible character. A face may map a character to a glyph that draws
// nothing (WenQuanYi Micro Hei does so for ℃, ℉, Ⅴ, Ⅹ and the pinyin tone letters); Qt's
// fallback only asks whether a face maps a character, so such a face would print a blank. These
// helpers give each such character the first face that draws it: the font's own later faces
// first, then any installed face.

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTextLayout>

class QPainter;

namespace velmora::workstation::print {

// Formats for a QTextLayout of `text` in `font`: one range per run of characters the font's face
// would draw blank, in a font of a face that draws them. Empty when every character draws.
QList<QTextLayout::FormatRange> inkFormats(const QString& text, const QFont& font);

// QPainter::drawText(box, flags, text) in `font`, with the characters of inkFormats() in their
// own faces. Takes Qt::AlignLeft/Right/HCenter, Qt::AlignTop/VCenter/Bottom and Qt::TextWordWrap.
void drawInkText(QPainter& painter, const QRectF& box, int flags, const QString& text,
                 const QFont& font);

}  // namespace velmora::workstation::print
