#pragma once
// Wires printing, the case search and the lookup-list editor into the main window's actions.

namespace velmora::workstation {

// Sets the "常规打印", "World打印", "修改报告格式(&F)", "病例检索(&P)" and "其它设置" hooks.
void installPrintAndSearchHooks();

}  // namespace velmora::workstation
