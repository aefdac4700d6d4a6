#pragma once
// Printing, the case search and the lookup-list editor as the main window's actions.

#include "workstation/ui/report_form_hooks.h"

namespace velmora::workstation {

// The "常规打印", "World打印", "修改报告格式(&F)", "病例检索(&P)" and "其它设置" actions, for
// ReportFormOptions::hooks.
ReportFormHooks printAndSearchHooks();

// "World打印" with no case open.
inline constexpr const char* kNoCaseToPrintMessage = "没有打开的病例,请先打开或新建病例再打印!";

}  // namespace velmora::workstation
