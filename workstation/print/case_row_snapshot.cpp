/*
 * Turns a case database row into a print snapshot. Each column that CaseRow::columns lists is
 * copied as UTF-8 text through setColumn, and the study key is stored as a number. The case and
 * write folders are then resolved from the row's report file path.
 */
#include "case_row_snapshot.h"

#include "workstation/core/case_folders.h"
#include "workstation/core/case_store.h"

namespace velmora::workstation::print {

void findCaseFolder(CaseSnapshot& snapshot, const QString& appPath) {
  snapshot.caseFolder =
      resolveCaseFolder(QString::fromStdString(snapshot.ReportFilePath), appPath).toStdString();
  snapshot.writeFolder =
      ownCaseFolder(QString::fromStdString(snapshot.ReportFilePath), appPath).toStdString();
}

CaseSnapshot caseSnapshot(const CaseRow& row, const QString& appPath) {
  CaseSnapshot s;
  s.StudyKey = static_cast<int32_t>(row.studyKey);
  for (const auto& column : CaseRow::columns())
    setColumn(s, column.name, (row.*column.member).toStdString());
  // Runs after the columns are copied, since it reads ReportFilePath.
  findCaseFolder(s, appPath);
  return s;
}

}  // namespace velmora::workstation::print
