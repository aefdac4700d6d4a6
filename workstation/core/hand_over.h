#pragma once
// The study hand-over: the host writes AppPath + "config.ini" (section "config", GBK) before it
// starts the workstation; the workstation rewrites it for a new case.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

#include "workstation/core/result.h"

namespace velmora::workstation {

// The in-memory hand-over: thirteen strings and one integer, in the host's order.
struct VELMORASTUDYINFO2 {
  QString PatientID, PatientName, Sex, AccessionNo, Modality, StudyDate, Time, StudyDescription,
      ReferringPhysician, ReadingPhysician, StudyUID, User, Reserved;
  std::int32_t Flag = 0;

  void clear() { *this = VELMORASTUDYINFO2{}; }
};

inline constexpr const char* kHandOverFile = "config.ini";
inline constexpr const char* kHandOverSection = "config";

// Reads the twelve keys; a missing or unreadable file or key reads as "".
VELMORASTUDYINFO2 readStudyInfo(const QString& iniFile);
// Empties PatientID, PatientName, Sex, Modality, StudyUID, StudyDescription, ReferringPhysician,
// ReadingPhysician, User, Password and AccessionNo, and writes `today` as StudyDate. Fails when
// the file cannot be read or written.
Result<void> clearConfigIni(const QString& iniFile, const QDate& today);
// Writes the generated ID of a new case as PatientID and StudyUID.
Result<void> writeNewCaseId(const QString& iniFile, const QString& id);

// "D" + yyMMddhhmmss of the moment: the ID of a case begun without a host study.
QString generatedCaseId(const QDateTime& when);

// The date of a hand-over or stored date: yyyyMMdd, yyyy-M-d or yyyy/M/d; nullopt otherwise.
std::optional<QDate> parseStudyDate(const QString& text);
// The one form in which dates are stored and shown: yyyy-MM-dd.
QString formatDate(const QDate& date);
inline constexpr const char* kDateFormat = "yyyy-MM-dd";

// Trim as the original runtime does it: removes characters up to U+0020 at both ends only.
QString delphiTrim(const QString& text);
// Trimmed modality + "检查报告单".
QString reportTitleFor(const QString& modality);

// How a sex code shows in the two-item combo ("男", "女"): "M" item 0, "F" item 1, any other
// text unchanged (index -1).
struct SexChoice {
  int index = -1;
  QString text;
};
SexChoice sexChoice(const QString& code);

}  // namespace velmora::workstation
