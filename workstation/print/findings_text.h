#pragma once
// The findings and diagnosis as printed text: the stored report text is RTF (or plain text in
// rows written by other programs). Paragraphs end in '\n'. UTF-8 out.

#include <string>
#include <string_view>

namespace velmora::workstation::print {

std::string findingsPlainText(std::string_view stored);

}  // namespace velmora::workstation::print
