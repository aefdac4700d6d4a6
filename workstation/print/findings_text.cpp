/*
 * Turns stored report text into printable text. Plain text passes through unchanged, while RTF is
 * read into paragraphs joined by '\n', with each paragraph's shifts moved from paragraph offsets
 * to offsets in the joined text.
 */
#include "findings_text.h"

namespace velmora::workstation::print {

FindingsText findingsText(std::string_view s) {
  FindingsText out;
  if (!isRtfText(s)) {
    out.text = std::string(s);
    return out;
  }
  const RtfContent content = readRtfContent(s);
  for (size_t i = 0; i < content.paragraphs.size(); ++i) {
    if (i) out.text += '\n';
    const size_t offset = out.text.size();
    out.text += content.paragraphs[i];
    if (i < content.shifts.size())
      for (RtfShift shift : content.shifts[i]) {
        shift.begin += offset;
        shift.end += offset;
        out.shifts.push_back(shift);
      }
  }
  // Trailing newlines and spaces are trimmed, so shifts are then clipped to the new length, and
  // any left empty are dropped.
  while (!out.text.empty() && (out.text.back() == '\n' || out.text.back() == ' '))
    out.text.pop_back();
  for (RtfShift& shift : out.shifts) shift.end = std::min(shift.end, out.text.size());
  std::erase_if(out.shifts, [](const RtfShift& s) { return s.begin >= s.end; });
  return out;
}

std::string findingsPlainText(std::string_view s) { return storedTextPlain(s); }

}  // namespace velmora::workstation::print
