#include "findings_text.h"

#include "workstation/core/rtf_reader.h"

namespace velmora::workstation::print {

std::string findingsPlainText(std::string_view s) {
  if (!isRtfText(s)) return std::string(s);
  std::string out = readRtfContent(s).plainText();
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace velmora::workstation::print
