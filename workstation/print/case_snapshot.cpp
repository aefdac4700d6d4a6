/*
 * Reads and sets CaseSnapshot's text columns by name, through a fixed table of column names and
 * member pointers, matching names without regard to ASCII case. StudyKey stays outside the table
 * because it is an integer: column renders it in decimal and setColumn parses it.
 */
#include "case_snapshot.h"

#include <array>
#include <charconv>
#include <utility>

#include "core/text_util.h"

namespace velmora::workstation::print {
namespace {

using Member = std::string CaseSnapshot::*;

// The declared size 25 must equal the number of entries given. StudyKey, caseFolder and
// writeFolder are not listed, so column and setColumn never reach the two folders.
constexpr std::array<std::pair<std::string_view, Member>, 25> kColumns{{
    {"StudyUID", &CaseSnapshot::StudyUID},
    {"Name", &CaseSnapshot::Name},
    {"CName", &CaseSnapshot::CName},
    {"PatientID", &CaseSnapshot::PatientID},
    {"Age", &CaseSnapshot::Age},
    {"Sex", &CaseSnapshot::Sex},
    {"StudyID", &CaseSnapshot::StudyID},
    {"StudyDate", &CaseSnapshot::StudyDate},
    {"ReferDoctor", &CaseSnapshot::ReferDoctor},
    {"Department", &CaseSnapshot::Department},
    {"BodyPart", &CaseSnapshot::BodyPart},
    {"Method", &CaseSnapshot::Method},
    {"ReportDate", &CaseSnapshot::ReportDate},
    {"Finding", &CaseSnapshot::Finding},
    {"Diagnosis", &CaseSnapshot::Diagnosis},
    {"ReportDoctor", &CaseSnapshot::ReportDoctor},
    {"ApproveDoctor", &CaseSnapshot::ApproveDoctor},
    {"ReportFilePath", &CaseSnapshot::ReportFilePath},
    {"ReportTitle", &CaseSnapshot::ReportTitle},
    {"HospitalizedNo", &CaseSnapshot::HospitalizedNo},
    {"BedNo", &CaseSnapshot::BedNo},
    {"Device", &CaseSnapshot::Device},
    {"MCOINo", &CaseSnapshot::MCOINo},
    {"RptFmt", &CaseSnapshot::RptFmt},
    {"Modality", &CaseSnapshot::Modality},
}};

// Linear scan where the first matching name wins; nullptr for an unknown name, which both callers
// check before use.
Member memberOf(std::string_view name) {
  for (const auto& [column, member] : kColumns)
    if (platform::equalsIgnoreCase(column, name)) return member;
  return nullptr;
}

}  // namespace

std::optional<std::string> CaseSnapshot::column(std::string_view name) const {
  if (platform::equalsIgnoreCase(name, "StudyKey")) return std::to_string(StudyKey);
  Member m = memberOf(name);
  if (!m) return std::nullopt;
  return this->*m;
}

bool setColumn(CaseSnapshot& snapshot, std::string_view name, std::string value) {
  if (platform::equalsIgnoreCase(name, "StudyKey")) {
    int32_t key = 0;
    auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), key);
    // The whole text must parse as a decimal int32: "42" gives 42 and "-7" gives -7, while "42a",
    // "", "+1" or a value beyond int32 gives 0.
    snapshot.StudyKey = (ec == std::errc() && ptr == value.data() + value.size()) ? key : 0;
    // True even when the text was no number, because the name itself is known.
    return true;
  }
  Member m = memberOf(name);
  // False only for an unknown name, which snapshotFromColumns ignores.
  if (!m) return false;
  snapshot.*m = std::move(value);
  return true;
}

}  // namespace velmora::workstation::print
