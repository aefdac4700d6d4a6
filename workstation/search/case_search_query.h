#pragma once
// The case search as SQL text plus bound values, built from the ticked criteria in their order.
// Equality matches without regard to the case of any letter (collation unicode_nocase); age
// compares as a number (the leading digits of "35岁"); the date range and the order compare the
// stored date in its yyyy-MM-dd form whichever form it was stored in (SQL function study_date);
// findings and diagnosis match their plain text as a substring whatever the case of any letter,
// in the table of search texts (kept by refreshSearchTexts) or, when those cannot be brought up to
// date, in the stored texts themselves. The functions and the collation are registered on the
// connection (registerReportTextFunction).

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::workstation::search {

struct CaseSearchCriteria {
  std::optional<std::string> StudyID;         // 检查号
  std::optional<std::string> Name;            // 姓名
  std::optional<std::string> Sex;             // 性别
  std::optional<std::pair<int, int>> Age;     // 年龄 from, to
  std::optional<std::string> MCOINo;          // 门诊号
  std::optional<std::string> HospitalizedNo;  // 住院号
  std::optional<std::string> BedNo;           // 床号
  std::optional<std::string> Department;      // 送检科室
  std::optional<std::string> ReferDoctor;     // 送检医生
  std::optional<std::string> ApproveDoctor;   // 审核医生
  std::optional<std::string> ReportDoctor;    // 报告医生
  std::optional<std::string> ReportTitle;     // 检查类型
  std::optional<std::string> BodyPart;        // 检查部位
  std::optional<std::string> Device;          // 检查设备
  std::optional<std::string> Finding;         // 影像所见 (a word of the text)
  std::optional<std::string> Diagnosis;       // 诊断意见 (a word of the text)
  std::optional<std::pair<std::string, std::string>> StudyDate;  // 检查日期 from, to (yyyy-MM-dd)
  bool anyOf = false;                                            // "或者" instead of "并且"
  bool descending = false;                                       // "降序" instead of "升序"
};

struct CaseSearchQuery {
  std::string sql;                  // lines joined by '\n'
  std::string keysSql;              // the same search giving the StudyKey of each hit, in order
  std::vector<std::string> values;  // bound in order of the '?'
  std::string error;                // the message instead of a query
};

// Where findings and diagnosis are matched: the search texts, when they are up to date, or the
// stored texts, decoded row by row (a database that cannot be written, or is locked).
enum class FindingsSource { SearchTexts, StoredTexts };

CaseSearchQuery buildCaseSearchQuery(const CaseSearchCriteria& criteria,
                                     FindingsSource source = FindingsSource::SearchTexts);

// The SQL function that gives the plain text of a stored report text, and the one that folds the
// case of a text as the search texts are folded.
inline constexpr const char* kReportTextFunction = "report_text";
inline constexpr const char* kSearchFoldFunction = "search_fold";
// The table of search texts: per StudyKey the folded plain Finding and Diagnosis.
inline constexpr const char* kSearchTextTable = "study_search_text";

// The SQL function that gives a stored date as yyyy-MM-dd, and the collation of the equality
// criteria.
inline constexpr const char* kStudyDateFunction = "study_date";
inline constexpr const char* kNoCaseCollation = "unicode_nocase";

// A stored date as yyyy-MM-dd: from yyyyMMdd, yyyy-M-d or yyyy/M/d; any other text unchanged.
std::string normalizedStudyDate(const std::string& text);

}  // namespace velmora::workstation::search
