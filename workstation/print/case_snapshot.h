#pragma once
// One case as printed: the `study` row's columns (UTF-8 text, names as the columns) and the case
// folder, copied when printing starts so a later change of the open case cannot change the page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::workstation::print {

struct CaseSnapshot {
  int32_t StudyKey = 0;
  std::string StudyUID;
  std::string Name;
  std::string CName;
  std::string PatientID;
  std::string Age;
  std::string Sex;
  std::string StudyID;
  std::string StudyDate;
  std::string ReferDoctor;
  std::string Department;
  std::string BodyPart;
  std::string Method;
  std::string ReportDate;
  std::string Finding;    // RTF as stored
  std::string Diagnosis;  // RTF as stored
  std::string ReportDoctor;
  std::string ApproveDoctor;
  std::string ReportFilePath;
  std::string ReportTitle;
  std::string HospitalizedNo;
  std::string BedNo;
  std::string Device;
  std::string MCOINo;
  std::string RptFmt;
  std::string Modality;

  // The case folder as found from this program folder (see caseSnapshot); empty: the folder is
  // ReportFilePath as the row holds it.
  std::string caseFolder;

  // The case folder the pictures come from.
  std::string caseDir() const { return caseFolder.empty() ? ReportFilePath : caseFolder; }

  // The folder the case's files (the Word document) are written into: this program folder's
  // RepImg/<name of the stored folder> (see findCaseFolder); empty: none is written.
  std::string writeFolder;

  // A column's text by its name, matched without regard to ASCII case ("Cname", "sex");
  // nullopt for a name that is no column. StudyKey answers in decimal.
  std::optional<std::string> column(std::string_view name) const;
};

// A snapshot filled from (column name, text) pairs, as a database row hands them over. Unknown
// names are ignored; StudyKey is read as a decimal number (0 when it is not one).
template <typename Row>
CaseSnapshot snapshotFromColumns(const Row& columns);

bool setColumn(CaseSnapshot& snapshot, std::string_view name, std::string value);

template <typename Row>
CaseSnapshot snapshotFromColumns(const Row& columns) {
  CaseSnapshot s;
  for (const auto& [name, value] : columns) setColumn(s, name, value);
  return s;
}

}  // namespace velmora::workstation::print
