/*
 * Builds what printing a case through a Word template needs, plus the status texts shown while it
 * runs. planWordReport takes the report format code from RptFmt, finds the matching template under
 * the program folder's rpt folder and chooses where the document is saved. It maps the case's
 * fields to bookmark names, picks one picture file per slot and decodes the finding and diagnosis
 * texts into the fill. missingCasePlaceholder gives a case whose listed text fields all read
 * "####". The wordStatus functions only wrap the patient name in fixed messages.
 */
#include "word_report.h"

#include <filesystem>

#include "core/text_util.h"
#include "file_names.h"
#include "findings_text.h"

namespace velmora::workstation::print {
namespace fs = std::filesystem;

CaseSnapshot missingCasePlaceholder() {
  CaseSnapshot p;
  for (auto* field : {&p.Name, &p.CName, &p.Age, &p.MCOINo, &p.Sex, &p.StudyID, &p.HospitalizedNo,
                      &p.BedNo, &p.StudyDate, &p.ReferDoctor, &p.Department, &p.BodyPart, &p.Method,
                      &p.ReportDoctor, &p.Device, &p.ApproveDoctor, &p.ReportTitle, &p.RptFmt})
    *field = "####";
  return p;
}

Result<WordReportPlan> planWordReport(const CaseSnapshot& p, const std::string& programFolder,
                                      const std::string& hostName) {
  WordReportPlan plan;
  const std::string code(platform::trimBlanks(p.RptFmt));
  // Only the last character of the trimmed code is tested, and an empty code gives '\0', which
  // fails the test. For example, " A3 " trims to "A3" and is accepted with a last digit of 3.
  const char last = code.empty() ? '\0' : code.back();
  if (last < '0' || last > '9') {
    return failure("'" + code + "' is not a valid integer value");
  }
  // The last digit caps the number of picture slots at 6, so "3" gives 3 slots and "8" gives 6.
  plan.pictureCount = std::min(last - '0', 6);
  const fs::path rpt = fs::path(programFolder) / "rpt";
  // .docx is tried before .dotx, and the first regular file found wins. The file name is the whole
  // code passed through safeFileName, not just its last digit.
  for (const char* ext : {".docx", ".dotx"}) {
    fs::path candidate = rpt / (safeFileName(code) + ext);
    if (fs::is_regular_file(candidate)) {
      plan.templatePath = candidate.string();
      break;
    }
  }
  if (plan.templatePath.empty()) {
    return failure("报告格式文件不存在,请确保报告格式正确!");
  }
  // Pictures come from the case folder, or from the program folder when the case has no folder.
  const std::string folder = p.caseDir().empty() ? programFolder : p.caseDir();
  // A case row's document goes only into this program folder's case folder.
  const std::string output = p.ReportFilePath.empty() ? programFolder : p.writeFolder;
  // When the output folder is empty, or fileInFolder gives nothing, documentPath stays empty.
  if (!output.empty()) plan.documentPath = fileInFolder(output, p.Name, ".docx").value_or("");
  plan.fill.fields = {
      {"HostName", hostName},
      {"ReportTitle", p.ReportTitle},
      {"name", p.Name},
      {"Sex", p.Sex},
      {"Age", p.Age},
      {"Device", p.Device},
      {"CName", p.CName},
      {"StudyID", p.StudyID},
      {"MCOINo", p.MCOINo},
      {"HospitalizedNo", p.HospitalizedNo},
      {"BedNo", p.BedNo},
      {"StudyDate", p.StudyDate},
      {"Department", p.Department},
      {"ReferDoctor", p.ReferDoctor},
      {"ReportDate", p.ReportDate},
      {"BodyPart", p.BodyPart},
      {"Method", p.Method},
      {"ReportDoctor", p.ReportDoctor},
      {"ApproveDoctor", p.ApproveDoctor},
  };
  // Slot n takes rpt<n>.bmp from the picture folder, or else img/p<n>.jpg under the program
  // folder, whose path is kept as it stands. For example, with two slots and only rpt1.bmp
  // present, the slots are rpt1.bmp and img/p2.jpg.
  for (int n = 1; n <= plan.pictureCount; ++n) {
    fs::path slot = fs::path(folder) / ("rpt" + std::to_string(n) + ".bmp");
    if (!fs::is_regular_file(slot))
      slot = fs::path(programFolder) / "img" / ("p" + std::to_string(n) + ".jpg");
    plan.fill.pictures.push_back({slot.string()});
  }
  plan.fill.sizeRule = sizeRuleFor(plan.pictureCount);
  // Each decoded text is moved into the fill together with its own shifts, so every text stays
  // paired with its shifts.
  FindingsText finding = findingsText(p.Finding);
  FindingsText diagnosis = findingsText(p.Diagnosis);
  plan.fill.finding = std::move(finding.text);
  plan.fill.findingShifts = std::move(finding.shifts);
  plan.fill.diagnosis = std::move(diagnosis.text);
  plan.fill.diagnosisShifts = std::move(diagnosis.shifts);
  return plan;
}

std::string wordStatusCreating(const std::string& name) {
  return "正在创建 姓名为:" + name + " 的病例 的 Word文档!";
}
std::string wordStatusCreated(const std::string& name) {
  return "姓名为:" + name + " 的病例 的 Word文档 创建完成,现在正在保存!";
}
std::string wordStatusSaved(const std::string& name) {
  return "姓名为:" + name + " 的病例 的 Word文档 保存完成!";
}
std::string wordStatusPrinting(const std::string& name) {
  return "姓名为:" + name + " 的病例 的 Word文档 正在打印!";
}
std::string wordStatusPrinted(const std::string& name) {
  return "姓名为:" + name + " 的病例 的 Word文档 打印完成! ";
}
std::string wordStatusClosingIn(const std::string& name, int seconds) {
  return " 姓名为:" + name + " 的病例 打印完成!后台运行的Word将在 " + std::to_string(seconds) +
         " 秒内自动关闭! ";
}
std::string wordStatusFailed(const std::string& name) {
  return "姓名为:" + name + " 的病例 的 Word文档 打印失败!";
}
std::string wordStatusClosed(const std::string& name) {
  return " 姓名为:" + name + " 的病例 打印完成!后台运行的Word已成功关闭! ";
}

}  // namespace velmora::workstation::print
