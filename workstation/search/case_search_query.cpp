/*
 * Turns the ticked search criteria into SQL text with values bound by position, and brings stored
 * study dates into yyyy-MM-dd form. buildCaseSearchQuery adds one clause per set criterion, in a
 * fixed order, and joins them with "or" or "and". No value is written into the SQL text. sql and
 * keysSql share the same where and order by tail, so both give the same hits in the same order.
 */
#include "case_search_query.h"

#include <cstdio>

namespace velmora::workstation::search {

std::string normalizedStudyDate(const std::string& text) {
  // Reads `count` digits starting at `from`, or gives -1 when they run past the end or any
  // character is not a digit.
  auto digits = [&](size_t from, size_t count) {
    if (from + count > text.size()) return -1;
    int value = 0;
    for (size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  int year = -1, month = -1, day = -1;
  if (text.size() == 8 && digits(0, 8) >= 0) {
    year = digits(0, 4), month = digits(4, 2), day = digits(6, 2);
  } else if (text.size() >= 8 && text.size() <= 10 && (text[4] == '-' || text[4] == '/')) {
    const char separator = text[4];
    const size_t second = text.find(separator, 5);
    if (second != std::string::npos && second > 5 && second <= 7) {
      year = digits(0, 4);
      month = digits(5, second - 5);
      day = text.size() - second - 1 >= 1 && text.size() - second - 1 <= 2
                ? digits(second + 1, text.size() - second - 1)
                : -1;
    }
  }
  // Only the ranges 1 to 12 and 1 to 31 are checked. Any text that fails a step comes back
  // unchanged.
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31) return text;
  char out[40];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", year, month, day);
  return out;
}

CaseSearchQuery buildCaseSearchQuery(const CaseSearchCriteria& c, FindingsSource source) {
  CaseSearchQuery q;
  // A ticked but empty study number gives only the error, with no SQL.
  if (c.StudyID && c.StudyID->empty()) {
    q.error = "查寻条件:[检查号]为空!";
    return q;
  }
  std::string clauses;
  // Each clause's values are appended as the clause is added, so the values stay in the same order
  // as the '?' marks in the finished SQL.
  auto add = [&](const std::string& clause, std::initializer_list<std::string> values) {
    if (!clauses.empty()) clauses += c.anyOf ? " or " : " and ";
    clauses += clause;
    q.values.insert(q.values.end(), values);
  };
  auto equal = [&](const char* column, const std::optional<std::string>& value) {
    if (value) add(std::string(column) + "=? COLLATE " + kNoCaseCollation, {*value});
  };
  // With SearchTexts, a subquery matches the folded word against the search text table. Otherwise
  // each row's stored text is decoded with report_text and folded before matching. Either way the
  // word is bound once, inside search_fold(?).
  auto words = [&](const char* column, const std::optional<std::string>& value) {
    const std::string fold = std::string(kSearchFoldFunction) + "(?)";
    if (value && source == FindingsSource::SearchTexts)
      add(std::string("StudyKey in (select StudyKey from ") + kSearchTextTable + " where instr(" +
              column + ", " + fold + ") > 0)",
          {*value});
    else if (value)
      add(std::string("instr(") + kSearchFoldFunction + "(" + kReportTextFunction + "(" + column +
              ")), " + fold + ") > 0",
          {*value});
  };
  equal("StudyID", c.StudyID);
  equal("Name", c.Name);
  equal("Sex", c.Sex);
  // The glob keeps only ages that start with a digit, and the casts compare their leading digits
  // as numbers. Both bounds are inclusive.
  if (c.Age)
    add("(Age glob '[0-9]*' and cast(Age as integer)>=cast(? as integer) and cast(Age as "
        "integer)<=cast(? as integer))",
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
  // The same normalized expression serves both the date range and the ordering.
  const std::string date = std::string(kStudyDateFunction) + "(StudyDate)";
  if (c.StudyDate)
    add("(" + date + ">=? and " + date + "<=?)", {c.StudyDate->first, c.StudyDate->second});
  std::string rest;
  // With no criteria there is no where clause, and every study row is returned in date order.
  if (!clauses.empty()) rest += "\nwhere\n" + clauses;
  rest += "\norder by " + date + (c.descending ? " desc" : " asc");
  q.sql = "select * from study" + rest;
  q.keysSql = "select StudyKey from study" + rest;
  return q;
}

}  // namespace velmora::workstation::search
