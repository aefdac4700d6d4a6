#pragma once
// The checks of "常规打印" before any window is created: the report images must fill the first
// slots without a gap, and the paper's report template must exist.

#include <array>
#include <string>

#include "workstation/core/result.h"

namespace velmora::workstation::print {

struct TemplatePrintPlan {
  int imageCount = 0;        // filled slots
  std::string templatePath;  // program folder/rpt/<paper>p6.fr3
};

// `filled[i]`: slot i + 1 holds a picture. A failure's text is what to tell the user instead of
// printing.
Result<TemplatePrintPlan> checkTemplatePrint(const std::array<bool, 6>& filled,
                                             const std::string& programFolder,
                                             const std::string& paper);

// The message of a report image slot left empty before a filled one.
std::string slotGapMessage(int slot);
inline std::string editTemplateFailedMessage(const std::string& path) {
  return "无法打开报告格式文件 " + path + ",请安装可以编辑它的程序!";
}

inline constexpr const char* kTemplateMissingMessage = "报告格式文件不存在,请确保报告格式正确!";
inline constexpr const char* kTemplateBrokenMessage = "报告格式出错,请检查报告格式是否正确!";
inline constexpr const char* kNoDefaultPrinterMessage =
    "打印失败: 没有设置默认打印机,请先在系统中设置默认打印机!";

}  // namespace velmora::workstation::print

namespace velmora::workstation::print {

// "修改报告格式(&F)": the paper's template opened in the desktop's editor for it (no existence
// test: the opener reports a missing file). When nothing could be started (no desktop opener),
// says so in a message box and returns false; when the opener fails later (no program for the
// file, or no file), says so then.
bool editReportTemplate(const std::string& programFolder, const std::string& paper);

}  // namespace velmora::workstation::print
