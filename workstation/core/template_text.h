#pragma once
// Template and report texts copied between the template editors and the report boxes.

#include <QString>

namespace velmora::workstation {

// Trims characters up to U+0020 at both ends, removes every line break ("\n\r", "\r\n", "\n",
// "\r", in that order), removes "{" and turns "}" into ":".
QString cleanTemplateText(const QString& text);

}  // namespace velmora::workstation
