#include "findings_text.h"

#include "workstation/core/rtf_reader.h"

namespace velmora::workstation::print {

std::string findingsPlainText(std::string_view s) { return storedTextPlain(s); }

}  // namespace velmora::workstation::print
