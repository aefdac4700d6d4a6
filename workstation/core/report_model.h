#pragma once
// The report fields of the main window and what each does on the case road: which column of the
// case row it is saved to and loaded from, what a new case resets it to, and which hand-over
// value it shows. Saving, loading, clearing and opening all walk this one table.

#include <QString>
#include <vector>

#include "workstation/core/case_store.h"
#include "workstation/core/hand_over.h"

namespace velmora::workstation {

// One field per widget of the patient page and the report text page, plus the two hidden labels.
enum class ReportField {
  Name,
  CName,
  PatientIdLabel,
  Age,
  MCOINo,
  Sex,
  StudyID,
  HospitalizedNo,
  BedNo,
  StudyDate,
  ReferDoctor,
  Department,
  BodyPart,
  Method,
  ReportDoctor,
  Device,
  ApproveDoctor,
  ReportTitle,
  Finding,
  Diagnosis,
  StudyUidLabel,
};

enum class SaveRule {
  None,            // not saved
  IfNotEmpty,      // an empty text never erases the stored value
  Date,            // always, as yyyy-MM-dd; a date field's "empty" is today
  TitleOrDefault,  // always, "放射检查报告单" when empty
  Rtf,             // always, the plain text as RTF; loaded always
};

struct ReportFieldRule {
  ReportField field;
  const char* column;  // column of `study`; nullptr: none
  SaveRule save;
  bool load;  // loaded from the column when that is not empty (Rtf: always)
  // What "新病例" puts into the field; nullptr: kept. Reopening a case empties every field.
  const char* newCase;
  // The hand-over value the field shows when a case is opened from it; nullptr: none.
  QString (*handOver)(const VELMORASTUDYINFO2&);
};

const std::vector<ReportFieldRule>& reportFieldRules();

// The columns a save writes from the field values (`value` gives a field's text; the texts of
// Finding and Diagnosis already as RTF), in the order of the table.
template <typename ValueOf>
ColumnValues reportFieldColumns(ValueOf value) {
  ColumnValues out;
  for (const ReportFieldRule& rule : reportFieldRules()) {
    if (!rule.column || rule.save == SaveRule::None) continue;
    QString text = value(rule.field);
    if (rule.save == SaveRule::IfNotEmpty && text.isEmpty()) continue;
    if (rule.save == SaveRule::TitleOrDefault && text.isEmpty())
      text = QStringLiteral("放射检查报告单");
    out.emplace_back(QString::fromLatin1(rule.column), text);
  }
  return out;
}

// The shown text of a hand-over sex code: "M" gives "男", "F" gives "女", any other unchanged.
QString sexText(const QString& code);

}  // namespace velmora::workstation
