#pragma once
// The write rules of a report save: which columns of the case row the patient page and the
// report boxes write.

#include <QDate>
#include <QString>

#include "workstation/core/case_store.h"

namespace velmora::workstation {

struct ReportForm {
  QString studyUid, name, cname, patientId, age, mcoiNo, sex, studyId, hospitalizedNo, bedNo;
  QDate studyDate;
  QString referDoctor, department, bodyPart, method;
  QDate reportDate;
  QString reportDoctor, device, approveDoctor, reportTitle, modality;
  QString finding, diagnosis;  // RTF
  QString reportFormat;        // empty: RptFmt is kept
};

// A field left empty is not written, so a save never erases a stored value; StudyDate,
// ReportDate, ReportTitle ("放射检查报告单" when empty), Modality ("ct" when empty) and both
// texts are always written.
ColumnValues reportColumns(const ReportForm& form);

}  // namespace velmora::workstation
