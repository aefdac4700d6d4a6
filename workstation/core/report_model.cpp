#include "workstation/core/report_model.h"

#include "workstation/core/hand_over.h"

namespace velmora::workstation {

ColumnValues reportColumns(const ReportForm& f) {
  ColumnValues out;
  const auto ifNotEmpty = [&out](const char* column, const QString& value) {
    if (!value.isEmpty()) out.emplace_back(QString::fromLatin1(column), value);
  };
  const auto always = [&out](const char* column, const QString& value) {
    out.emplace_back(QString::fromLatin1(column), value);
  };
  ifNotEmpty("StudyUID", f.studyUid);
  ifNotEmpty("Name", f.name);
  ifNotEmpty("CName", f.cname);
  ifNotEmpty("PatientID", f.patientId);
  ifNotEmpty("Age", f.age);
  ifNotEmpty("MCOINo", f.mcoiNo);
  ifNotEmpty("Sex", f.sex);
  ifNotEmpty("StudyID", f.studyId);
  ifNotEmpty("HospitalizedNo", f.hospitalizedNo);
  ifNotEmpty("BedNo", f.bedNo);
  always("StudyDate", formatDate(f.studyDate));
  ifNotEmpty("ReferDoctor", f.referDoctor);
  ifNotEmpty("Department", f.department);
  ifNotEmpty("BodyPart", f.bodyPart);
  ifNotEmpty("Method", f.method);
  always("ReportDate", formatDate(f.reportDate));
  ifNotEmpty("ReportDoctor", f.reportDoctor);
  ifNotEmpty("Device", f.device);
  ifNotEmpty("ApproveDoctor", f.approveDoctor);
  always("ReportTitle", f.reportTitle.isEmpty() ? QStringLiteral("放射检查报告单") : f.reportTitle);
  always("Modality", f.modality.isEmpty() ? QStringLiteral("ct") : f.modality);
  always("Finding", f.finding);
  always("Diagnosis", f.diagnosis);
  ifNotEmpty("RptFmt", f.reportFormat);
  return out;
}

}  // namespace velmora::workstation
