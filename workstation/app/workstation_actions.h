#pragma once
// Printing, the case search and the lookup-list editor as the main window's actions.

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "workstation/print/print_actions.h"
#include "workstation/ui/report_form_hooks.h"

namespace velmora::workstation {

// Where the print actions come from: nullptr and the reason when they cannot be had.
using PrintActionsSource = std::function<std::unique_ptr<print::PrintActions>(std::string& why)>;

// The print module `file` (empty: lib/libVelmoraPrint.so beside the program's bin/ folder, and
// nowhere else), loaded when first asked for and kept loaded.
PrintActionsSource printModule(const QString& file = {});

// The "常规打印", "World打印", "修改报告格式(&F)", "病例检索(&P)" and "其它设置" actions, for
// ReportFormOptions::hooks. The print actions come from `print` at the first print action; when
// they cannot be had, each print action says so.
ReportFormHooks printAndSearchHooks(PrintActionsSource print = printModule());

using print::kNoCaseToPrintMessage;

// What a print action says when the print module cannot be loaded, followed by the reason.
inline constexpr const char* kPrintModuleMissingMessage = "打印模块无法加载: ";

}  // namespace velmora::workstation
