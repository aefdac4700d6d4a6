/*
 * Flattens a text onto one line. For example, " a\r\n{b}" becomes "ab:" once it is trimmed, its
 * break is dropped and its braces are replaced.
 */
#include "workstation/core/template_text.h"

#include "workstation/core/hand_over.h"

namespace velmora::workstation {

QString cleanTemplateText(const QString& text) {
  QString out = delphiTrim(text);
  out.replace(QStringLiteral("\n\r"), QString());
  out.replace(QStringLiteral("\r\n"), QString());
  out.remove('\n');
  out.remove('\r');
  out.remove('{');
  out.replace('}', ':');
  return out;
}

}  // namespace velmora::workstation
