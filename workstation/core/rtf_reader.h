#pragma once
// Qt-free reading of a stored report text's RTF: what our writer makes, what a Windows rich
// edit control, Word and LibreOffice write. Groups, escapes, \par and \line, \tab, table cells
// (\cell, \nestcell: a tab between cells) and rows (\row, \nestrow: a row ends its line), \'xx in
// the code page of the run's font (its \fcharset or \cpg; \plain goes back to \deff; Word's
// \loch, \hich, \dbch runs use their associated font) or else the document's \ansicpg, a
// double-byte character whose trail byte is written as an ASCII character, \uN with \ucN
// (surrogate pairs joined), skipped destinations and \bin data, the first font size of the body.
// UTF-8 out.

#include <string>
#include <string_view>
#include <vector>

namespace velmora::workstation {

struct RtfContent {
  std::vector<std::string> paragraphs;  // UTF-8, no paragraph marks inside
  int fontSizePt = 0;                   // the first \fs of the body, 0 when none
  std::string plainText() const;        // paragraphs joined by '\n'
};

// True when `data` starts with "{\rtf" (leading white space allowed).
bool isRtfText(std::string_view data);
// Reads `rtf` as RTF whatever its start.
RtfContent readRtfContent(std::string_view rtf);
// A stored report text as plain text: RTF read (its trailing line ends and blanks dropped), any
// other text (rows written by other programs) as it is.
std::string storedTextPlain(std::string_view stored);

}  // namespace velmora::workstation
