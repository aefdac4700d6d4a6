/*
 * Checks buildCaseSearchQuery and normalizedStudyDate by their outputs. These are the SQL text
 * built for given criteria, the values bound to it, the error for an empty 检查号, and the single
 * form stored dates are turned into. Each ticked criterion becomes placeholders in a fixed order,
 * joined by and or by or, and its value goes only into values. keysSql is the same query selecting
 * StudyKey.
 */
#include "case_search_query.h"

#include <gtest/gtest.h>

namespace velmora::workstation::search {
namespace {

using Values = std::vector<std::string>;

// Each case pins the whole SQL string and the bound values, so any rewording or reordering of the
// generated SQL fails here.
TEST(CaseSearchQuery, TextAndBoundValues) {
  struct Case {
    const char* what;
    CaseSearchCriteria criteria;
    std::string sql;
    Values values;
  };
  CaseSearchCriteria nameAndSex;
  nameAndSex.Name = "张三";
  nameAndSex.Sex = "男";
  CaseSearchCriteria diagnosisOr;
  diagnosisOr.Diagnosis = "肺";
  diagnosisOr.anyOf = true;
  diagnosisOr.descending = true;
  CaseSearchCriteria age;
  age.Age = {5, 40};
  CaseSearchCriteria injection;
  // Quotes, percent signs, underscores, backslashes and SQL fragments must reach values unchanged;
  // the expected SQL holds only ? where they go.
  injection.StudyID = "1 or 1=1";
  injection.Name = "O'Brien";
  injection.Finding = "50%_\\') or 1=1 --";
  CaseSearchCriteria dates;
  // The range is compared against study_date(StudyDate), so yyyy-MM-dd bounds compare as text with
  // rows stored in other date forms.
  dates.StudyDate = {"2026-01-01", "2026-12-31"};
  dates.ReferDoctor = "李医生";
  const Case cases[] = {
      {"nothing ticked", {}, "select * from study\norder by study_date(StudyDate) asc", {}},
      {"name and sex with and",
       nameAndSex,
       "select * from study\nwhere\nName=? COLLATE unicode_nocase and Sex=? COLLATE "
       "unicode_nocase\norder by study_date(StudyDate) asc",
       {"张三", "男"}},
      {"one criterion with or",
       diagnosisOr,
       "select * from study\nwhere\nStudyKey in (select StudyKey from study_search_text where "
       "instr(Diagnosis, search_fold(?)) > 0)\norder by study_date(StudyDate) desc",
       {"肺"}},
      {"age as a number",
       age,
       "select * from study\nwhere\n(Age glob '[0-9]*' and cast(Age as integer)>=cast(? as "
       "integer) and "
       "cast(Age as integer)<=cast(? as integer))\norder by study_date(StudyDate) asc",
       {"5", "40"}},
      {"values never become SQL",
       injection,
       "select * from study\nwhere\nStudyID=? COLLATE unicode_nocase and Name=? COLLATE "
       "unicode_nocase and "
       "StudyKey in (select StudyKey from study_search_text where instr(Finding, search_fold(?)) "
       "> 0)\norder by study_date(StudyDate) asc",
       {"1 or 1=1", "O'Brien", "50%_\\') or 1=1 --"}},
      {"referring doctor and date range",
       dates,
       "select * from study\nwhere\nReferDoctor=? COLLATE unicode_nocase and "
       "(study_date(StudyDate)>=? and study_date(StudyDate)<=?)\n"
       "order by study_date(StudyDate) asc",
       {"李医生", "2026-01-01", "2026-12-31"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CaseSearchQuery q = buildCaseSearchQuery(c.criteria);
    EXPECT_EQ(q.error, "");
    EXPECT_EQ(q.sql, c.sql);
    // "select *" is 8 characters; keysSql must be "select StudyKey" followed by exactly the rest
    // of sql.
    EXPECT_EQ(q.keysSql, "select StudyKey" + c.sql.substr(std::string("select *").size()));
    EXPECT_EQ(q.values, c.values);
  }
}

// A ticked but empty 检查号 stops the build with an error and no SQL, even though a name is also
// given.
TEST(CaseSearchQuery, EmptyStudyIdStops) {
  CaseSearchCriteria c;
  c.StudyID = "";
  c.Name = "张三";
  CaseSearchQuery q = buildCaseSearchQuery(c);
  EXPECT_EQ(q.error, "查寻条件:[检查号]为空!");
  EXPECT_EQ(q.sql, "");
}

TEST(CaseSearchQuery, AllSeventeenInTheirOrder) {
  CaseSearchCriteria c;
  c.StudyID = "1";
  c.Name = "2";
  c.Sex = "3";
  c.Age = {4, 5};
  c.MCOINo = "6";
  c.HospitalizedNo = "7";
  c.BedNo = "8";
  c.Department = "9";
  c.ReferDoctor = "10";
  c.ApproveDoctor = "11";
  c.ReportDoctor = "12";
  c.ReportTitle = "13";
  c.BodyPart = "14";
  c.Device = "15";
  c.Finding = "16";
  c.Diagnosis = "17";
  c.StudyDate = {"18", "19"};
  c.anyOf = true;
  CaseSearchQuery q = buildCaseSearchQuery(c);
  // Age and StudyDate each bind a lower and an upper bound, so 17 criteria give 19 values.
  EXPECT_EQ(q.values, (Values{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13",
                              "14", "15", "16", "17", "18", "19"}));
  const char* columns[] = {"StudyID=",
                           "Name=",
                           "Sex=",
                           "cast(Age",
                           "MCOINo=",
                           "HospitalizedNo=",
                           "BedNo=",
                           "Department=",
                           "ReferDoctor=",
                           "ApproveDoctor=",
                           "ReportDoctor=",
                           "ReportTitle=",
                           "BodyPart=",
                           "Device=",
                           "instr(Finding,",
                           "instr(Diagnosis,",
                           "study_date(StudyDate)>="};
  // at moves to each match, so each column's clause must come after the previous one's.
  size_t at = 0;
  for (const char* column : columns) {
    size_t found = q.sql.find(column, at);
    ASSERT_NE(found, std::string::npos) << column;
    at = found;
  }
  size_t ors = 0;
  // 17 criteria joined by or give 16 separators; no single clause may itself contain " or ".
  for (size_t i = q.sql.find(" or "); i != std::string::npos; i = q.sql.find(" or ", i + 1)) ++ors;
  EXPECT_EQ(ors, 16u);
  // One placeholder per bound value, 19 in all.
  EXPECT_EQ(std::count(q.sql.begin(), q.sql.end(), '?'), 19);
}

// Recognized forms become zero-padded yyyy-MM-dd. A month of 13, a trailing time, an empty string,
// letters and a missing month all come back unchanged.
TEST(CaseSearchQuery, StoredDatesBecomeOneForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"2012-06-15", "2012-06-15"},
      {"2012/6/15", "2012-06-15"},
      {"2012-6-5", "2012-06-05"},
      {"20120615", "2012-06-15"},
      {"2012/12/1", "2012-12-01"},
      {"2012/13/1", "2012/13/1"},
      {"2012-06-15 10:00", "2012-06-15 10:00"},
      {"abcdefgh", "abcdefgh"},
      {"", ""},
      {"2012//15", "2012//15"},
  };
  for (const auto& [stored, shown] : cases) EXPECT_EQ(normalizedStudyDate(stored), shown) << stored;
}

}  // namespace
}  // namespace velmora::workstation::search
