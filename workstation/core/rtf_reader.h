#pragma once
// Qt-free reading of a stored report text's RTF: what our writer makes and what a Windows rich
// edit control writes. Groups, escapes, \par and \line, \tab, \'xx in the code page of the run's
// font (its \fcharset or \cpg) or else the document's \ansicpg, \uN with \ucN (surrogate pairs
// joined), skipped destinations and \bin data, the first font size of the body. UTF-8 out.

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

}  // namespace velmora::workstation
