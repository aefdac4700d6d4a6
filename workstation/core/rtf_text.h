#pragma once
// The report texts are stored as RTF. The writer makes plain paragraphs in one font size, with
// Chinese as GBK bytes (\'xx under \ansicpg936) and characters GBK lacks as \uN. The reader takes
// that and what a Windows rich edit control writes: groups, escapes, \par and \line, \tab, \'xx
// in the document's or font's code page, \uN with \ucN, skipped destinations, the font size,
// raised and lowered runs (written as \super and \sub groups).

#include <QString>
#include <QStringList>
#include <string>

namespace velmora::workstation {

// A raised (shift 1) or lowered (shift -1) stretch of the plain text, in UTF-16 units.
struct TextShift {
  qsizetype begin = 0;
  qsizetype end = 0;
  int shift = 0;
  bool operator==(const TextShift&) const = default;
};

struct RtfText {
  QStringList paragraphs;   // no paragraph marks inside
  int fontSizePt = 0;       // the first \fs of the body, 0 when none
  QList<TextShift> shifts;  // over plainText(), in order
  QString plainText() const { return paragraphs.join('\n'); }
};

// `text` split at line breaks into paragraphs; `shifts` (over `text`) raise or lower parts.
std::string writeRtf(const QString& text, int fontSizePt, const QList<TextShift>& shifts = {});
// Text that is no RTF (isRtfText) is taken as plain text.
RtfText readRtf(const std::string& rtf);

}  // namespace velmora::workstation
