/*
 * Holds the checks and actions of template printing that need no window. checkTemplatePrint counts
 * the filled picture slots and requires them to be the leading ones. It then requires the paper's
 * template file to exist, and returns the count and path. editReportTemplate hands the template to
 * the desktop opener and reports failures in a message box.
 */
#include "template_print.h"

#include <filesystem>

#include "report_layout.h"

namespace velmora::workstation::print {

std::string slotGapMessage(int slot) {
  return "报告图片[" + std::to_string(slot) + "]为空,请重新选择要打印的图片,尽量不要为空!";
}

Result<TemplatePrintPlan> checkTemplatePrint(const std::array<bool, 6>& filled,
                                             const std::string& programFolder,
                                             const std::string& paper) {
  TemplatePrintPlan plan;
  // Example: slots {filled, empty, filled, empty, empty, empty} give imageCount 2; slot 2 is
  // empty, so the check fails with slot 2's message.
  for (bool f : filled) plan.imageCount += f ? 1 : 0;
  for (int n = 1; n <= plan.imageCount; ++n)
    if (!filled[static_cast<size_t>(n - 1)]) return failure(slotGapMessage(n));
  plan.templatePath = reportTemplatePath(programFolder, paper);
  if (!std::filesystem::is_regular_file(plan.templatePath)) return failure(kTemplateMissingMessage);
  return plan;
}

}  // namespace velmora::workstation::print

#include "core/desktop_services.h"
#include "core/message_sink.h"

namespace velmora::workstation::print {

bool editReportTemplate(const std::string& programFolder, const std::string& paper) {
  const std::string path = reportTemplatePath(programFolder, paper);
  // Called by the opener when opening fails after it started: a missing file gets its own message,
  // and any other failure names the path.
  const auto failed = [path](platform::OpenFailure why) {
    platform::showMessage(why == platform::OpenFailure::NotFound ? kTemplateMissingMessage
                                                                 : editTemplateFailedMessage(path));
  };
  // True only means the opener was started; a later failure comes through `failed`.
  if (platform::urlOpener().open(path, failed)) return true;
  platform::showMessage(editTemplateFailedMessage(path));
  return false;
}

}  // namespace velmora::workstation::print
