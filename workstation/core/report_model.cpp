/*
 * Holds the one field table that saving, loading, resetting and hand-over display all walk, plus
 * the text shown for a sex code. Each row pairs a field with its case-row column, save rule, load
 * flag, new-case text and an optional getter that picks its hand-over value. The getters are the
 * small functions at the top. The table is a function-local static, built once on the first call
 * and returned by reference; its order is the order in which reportFieldColumns emits columns.
 */
#include "workstation/core/report_model.h"

namespace velmora::workstation {

namespace {

QString patientName(const VELMORASTUDYINFO2& s) { return s.PatientName; }
QString patientId(const VELMORASTUDYINFO2& s) { return s.PatientID; }
QString studyUid(const VELMORASTUDYINFO2& s) { return s.StudyUID; }
QString sex(const VELMORASTUDYINFO2& s) { return sexText(s.Sex); }
QString title(const VELMORASTUDYINFO2& s) { return reportTitleFor(s.Modality); }

}  // namespace

// sexChoice gives index 0 or 1 only for "M" or "F"; every other code keeps the text sexChoice
// returns, which is the code itself.
QString sexText(const QString& code) {
  const SexChoice choice = sexChoice(code);
  if (choice.index == 0) return QStringLiteral("男");
  if (choice.index == 1) return QStringLiteral("女");
  return choice.text;
}

const std::vector<ReportFieldRule>& reportFieldRules() {
  using F = ReportField;
  using S = SaveRule;
  // PatientIdLabel, MCOINo and StudyID all show the hand-over PatientID. PatientIdLabel is saved
  // but never loaded, and StudyUidLabel has no column at all. A new case sets Sex to "男" and Age
  // to "0". ReportTitle, Finding and Diagnosis keep their text on a new case. StudyDate's empty
  // new-case text is replaced by today in resetFields through its Date rule.
  static const std::vector<ReportFieldRule> kRules{
      {F::Name, "Name", S::IfNotEmpty, true, "", &patientName},
      {F::CName, "CName", S::IfNotEmpty, true, "", nullptr},
      {F::PatientIdLabel, "PatientID", S::IfNotEmpty, false, nullptr, &patientId},
      {F::Age, "Age", S::IfNotEmpty, true, "0", nullptr},
      {F::MCOINo, "MCOINo", S::IfNotEmpty, true, "", &patientId},
      {F::Sex, "Sex", S::IfNotEmpty, true, "男", &sex},
      {F::StudyID, "StudyID", S::IfNotEmpty, true, "", &patientId},
      {F::HospitalizedNo, "HospitalizedNo", S::IfNotEmpty, true, "", nullptr},
      {F::BedNo, "BedNo", S::IfNotEmpty, true, "", nullptr},
      {F::StudyDate, "StudyDate", S::Date, true, "", nullptr},
      {F::ReferDoctor, "ReferDoctor", S::IfNotEmpty, true, "", nullptr},
      {F::Department, "Department", S::IfNotEmpty, true, "", nullptr},
      {F::BodyPart, "BodyPart", S::IfNotEmpty, true, "", nullptr},
      {F::Method, "Method", S::IfNotEmpty, true, "", nullptr},
      {F::ReportDoctor, "ReportDoctor", S::IfNotEmpty, true, "", nullptr},
      {F::Device, "Device", S::IfNotEmpty, true, "", nullptr},
      {F::ApproveDoctor, "ApproveDoctor", S::IfNotEmpty, true, "", nullptr},
      {F::ReportTitle, "ReportTitle", S::TitleOrDefault, true, nullptr, &title},
      {F::Finding, "Finding", S::Rtf, true, nullptr, nullptr},
      {F::Diagnosis, "Diagnosis", S::Rtf, true, nullptr, nullptr},
      {F::StudyUidLabel, nullptr, S::None, false, nullptr, &studyUid},
  };
  return kRules;
}

}  // namespace velmora::workstation
