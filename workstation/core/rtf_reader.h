#pragma once
// Qt-free reading of a stored report text's RTF: what our writer makes, what a Windows rich
// edit control, Word and LibreOffice write. Groups, escapes, \par and \line, \tab, table cells
// (\cell, \nestcell: a tab between cells) and rows (\row, \nestrow: a row ends its line), \'xx in
// the code page of the run's font (its \fcharset or \cpg; \plain goes back to \deff; Word's
// \loch, \hich, \dbch runs use their associated font) or else the document's \ansicpg, a
// double-byte character whose trail byte is written as an ASCII character, \uN with \ucN
// (surrogate pairs joined), skipped destinations and \bin data, the first font size of the body.
// Literal 8-bit bytes are read in the run's code page unless the whole input is UTF-8 (a text
// that is already Unicode); code page 936 reads two-byte codes as GB18030 does. Raised and
// lowered runs (\super, \sub, \up, \dn, \nosupersub) are kept; footnotes are no body text, their
// reference mark (\chftn) is; hidden text (\v) is no text; every Symbol font code, as a byte or
// in its private-use range, reads as the character the font shows. UTF-8 out.

#include <string>
#include <string_view>
#include <vector>

namespace velmora::workstation {

// A raised (shift 1) or lowered (shift -1) stretch of a paragraph, in UTF-8 bytes.
struct RtfShift {
  size_t begin = 0;
  size_t end = 0;
  int shift = 0;
  bool operator==(const RtfShift&) const = default;
};

struct RtfContent {
  std::vector<std::string> paragraphs;        // UTF-8, no paragraph marks inside
  std::vector<std::vector<RtfShift>> shifts;  // per paragraph, in order; empty when none
  int fontSizePt = 0;                         // the first \fs of the body, 0 when none
  std::string plainText() const;              // paragraphs joined by '\n'
};

// True when `data` starts with "{\rtf" (leading white space allowed).
bool isRtfText(std::string_view data);
// Reads `rtf` as RTF whatever its start.
RtfContent readRtfContent(std::string_view rtf);
// A stored report text as plain text: RTF read (its trailing line ends and blanks dropped), any
// other text (rows written by other programs) as it is.
std::string storedTextPlain(std::string_view stored);

}  // namespace velmora::workstation
