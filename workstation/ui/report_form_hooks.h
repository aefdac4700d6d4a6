#pragma once
// Actions of the main window that other parts of the workstation supply (case search, lookup-list
// editor, printing). The program hands them to the window in its options; an unset hook makes
// its action do nothing.

#include <functional>

namespace velmora::workstation {

class TVelmoraReportForm;

struct ReportFormHooks {
  std::function<void(TVelmoraReportForm&)> caseSearch;        // "病例检索(&P)"
  std::function<void(TVelmoraReportForm&)> lookupEditor;      // "其它设置"
  std::function<void(TVelmoraReportForm&)> printReport;       // "常规打印"
  std::function<void(TVelmoraReportForm&)> printWord;         // "World打印"
  std::function<void(TVelmoraReportForm&)> editReportFormat;  // "修改报告格式(&F)"
};

}  // namespace velmora::workstation
