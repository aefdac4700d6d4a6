#pragma once
// The findings and diagnosis as printed text: the stored report text is RTF (or plain text in
// rows written by other programs). Paragraphs end in '\n'. UTF-8 out.

#include <string>
#include <string_view>
#include <vector>

#include "workstation/core/rtf_reader.h"

namespace velmora::workstation::print {

struct FindingsText {
  std::string text;
  std::vector<RtfShift> shifts;  // raised and lowered stretches over `text`, in bytes
};

FindingsText findingsText(std::string_view stored);
std::string findingsPlainText(std::string_view stored);

}  // namespace velmora::workstation::print
