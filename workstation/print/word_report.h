#pragma once
// What Word printing puts into a case's document: the template chosen by the report format
// code, the bookmark values in their order, the pictures and the report texts.

#include <optional>
#include <string>

#include "case_snapshot.h"
#include "docx_filler.h"

namespace velmora::workstation::print {

// The case as printed when its row is missing: the text fields read "####".
CaseSnapshot missingCasePlaceholder();

struct WordReportPlan {
  std::string templatePath;  // rpt/<RptFmt>.docx, or .dotx
  std::string documentPath;  // write folder / patient name .docx; empty: none usable
  int pictureCount = 0;
  WordFill fill;
};

// The plan, or the message to show instead of printing.
Result<WordReportPlan> planWordReport(const CaseSnapshot& patient, const std::string& programFolder,
                                      const std::string& hostName);

// Status texts of the printing steps (name = the patient name).
std::string wordStatusCreating(const std::string& name);
std::string wordStatusCreated(const std::string& name);
std::string wordStatusSaved(const std::string& name);
std::string wordStatusPrinting(const std::string& name);
std::string wordStatusPrinted(const std::string& name);
std::string wordStatusClosingIn(const std::string& name, int seconds);
std::string wordStatusClosed(const std::string& name);
std::string wordStatusFailed(const std::string& name);

}  // namespace velmora::workstation::print
