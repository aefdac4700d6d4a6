#pragma once
// A case database with the workstation's tables and a few cases with Chinese names and findings.

#include <QSqlDatabase>
#include <QString>
#include <filesystem>

#include "qt_test_app.h"

namespace velmora::workstation::search::test {

// Opens (creating) `file` as connection `name` with the tables of the case database.
QSqlDatabase openCaseDatabase(const std::filesystem::path& file, const QString& name);

struct SampleCase {
  const char *Name, *Sex, *Age, *StudyID, *StudyDate, *ReferDoctor, *Department, *Finding,
      *Diagnosis, *MCOINo, *HospitalizedNo, *BedNo, *ApproveDoctor, *ReportDoctor, *ReportTitle,
      *BodyPart, *Device;
};

// Inserts the cases; findings and diagnosis are stored as rich-edit RTF. Each case gets
// ReportFilePath = caseRoot / its StudyID.
void insertCases(QSqlDatabase& db, const std::filesystem::path& caseRoot);

}  // namespace velmora::workstation::search::test
