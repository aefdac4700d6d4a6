#pragma once
// "常规打印", "World打印" and "修改报告格式(&F)" on a report window seen through PrintWindow, so
// the actions can live in the print module without knowing the window's class.

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "workstation/core/case_store.h"
#include "workstation/core/settings.h"

class QLabel;
class QProgressBar;
class QWidget;

namespace velmora::workstation::print {

// The report window as printing sees it.
class PrintWindow {
 public:
  virtual ~PrintWindow() = default;
  virtual QWidget* widget() = 0;            // owns the Word print job
  virtual QLabel* statusText() = 0;         // the status bar's text, or nullptr
  virtual QProgressBar* progressBar() = 0;  // the status bar's progress, or nullptr
  virtual void saveReport() = 0;
  virtual std::array<bool, 6> filledSlots() const = 0;
  virtual QString studyUid() const = 0;  // empty: no case is open
  // studyUid() asked later, while widget() lives.
  virtual std::function<QString()> studyUidSource() = 0;
  // The open case's row as stored now; nullopt without a case or a case store.
  virtual std::optional<CaseRow> caseRow() = 0;
  virtual QString appPath() const = 0;
  virtual QString desktopPath() const = 0;
  virtual QString patientName() const = 0;
  virtual const WorkstationSettings& settings() const = 0;
};

class PrintActions {
 public:
  virtual ~PrintActions() = default;
  virtual void printReport(PrintWindow& window) = 0;       // "常规打印"
  virtual void printWord(PrintWindow& window) = 0;         // "World打印"
  virtual void editReportFormat(PrintWindow& window) = 0;  // "修改报告格式(&F)"
};

// Actions of one window: one Word print and one opened template per click.
std::unique_ptr<PrintActions> makePrintActions();

// The status of a "World打印" ignored while the last one is still being handed to the printer.
inline constexpr const char* kWordPrintIgnoredStatus =
    "上一个World打印请求还在处理中,本次请求未执行,请稍后再打印!";

// "World打印" with no case open.
inline constexpr const char* kNoCaseToPrintMessage = "没有打开的病例,请先打开或新建病例再打印!";

}  // namespace velmora::workstation::print
