#pragma once
// The report texts are stored as RTF. The writer makes plain paragraphs in one font size, with
// Chinese as GBK bytes (\'xx under \ansicpg936) and characters GBK lacks as \uN. The reader takes
// that and what a Windows rich edit control writes: groups, escapes, \par and \line, \tab, \'xx
// in the document's or font's code page, \uN with \ucN, skipped destinations, the font size.

#include <QString>
#include <QStringList>
#include <string>

namespace velmora::workstation {

struct RtfText {
  QStringList paragraphs;  // no paragraph marks inside
  int fontSizePt = 0;      // the first \fs of the body, 0 when none
  QString plainText() const { return paragraphs.join('\n'); }
};

// `text` split at line breaks into paragraphs.
std::string writeRtf(const QString& text, int fontSizePt);
// Text that does not start with "{\rtf" is taken as plain text.
RtfText readRtf(const std::string& rtf);
bool looksLikeRtf(const std::string& data);

}  // namespace velmora::workstation
