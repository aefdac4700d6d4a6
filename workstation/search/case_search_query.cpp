#include "case_search_query.h"

namespace velmora::workstation::search {

std::string likeLiteral(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

CaseSearchQuery buildCaseSearchQuery(const CaseSearchCriteria& c) {
  CaseSearchQuery q;
  if (c.StudyID && c.StudyID->empty()) {
    q.error = "查寻条件:[检查号]为空!";
    return q;
  }
  std::string clauses;
  auto add = [&](const std::string& clause, std::initializer_list<std::string> values) {
    if (!clauses.empty()) clauses += c.anyOf ? " or " : " and ";
    clauses += clause;
    q.values.insert(q.values.end(), values);
  };
  auto equal = [&](const char* column, const std::optional<std::string>& value) {
    if (value) add(std::string(column) + "=? COLLATE NOCASE", {*value});
  };
  auto words = [&](const char* column, const std::optional<std::string>& value) {
    if (value)
      add(std::string(kReportTextFunction) + "(" + column + ") like ? escape '\\'", {"%" + likeLiteral(*value) + "%"});
  };
  equal("StudyID", c.StudyID);
  equal("Name", c.Name);
  equal("Sex", c.Sex);
  if (c.Age)
    add("(Age glob '[0-9]*' and cast(Age as integer)>=cast(? as integer) and cast(Age as integer)<=cast(? as integer))",
        {std::to_string(c.Age->first), std::to_string(c.Age->second)});
  equal("MCOINo", c.MCOINo);
  equal("HospitalizedNo", c.HospitalizedNo);
  equal("BedNo", c.BedNo);
  equal("Department", c.Department);
  equal("ReferDoctor", c.ReferDoctor);
  equal("ApproveDoctor", c.ApproveDoctor);
  equal("ReportDoctor", c.ReportDoctor);
  equal("ReportTitle", c.ReportTitle);
  equal("BodyPart", c.BodyPart);
  equal("Device", c.Device);
  words("Finding", c.Finding);
  words("Diagnosis", c.Diagnosis);
  if (c.StudyDate) add("(StudyDate>=? and StudyDate<=?)", {c.StudyDate->first, c.StudyDate->second});
  q.sql = "select * from study";
  if (!clauses.empty()) q.sql += "\nwhere\n" + clauses;
  q.sql += c.descending ? "\norder by StudyDate desc" : "\norder by StudyDate asc";
  return q;
}

}  // namespace velmora::workstation::search
