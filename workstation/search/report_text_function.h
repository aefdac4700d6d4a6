#pragma once
// What the case search needs on a SQLite connection: the SQL function report_text(x), the plain
// text of a stored report text (RTF or plain), so the search matches words, not RTF control
// words; study_date(x), a stored date as yyyy-MM-dd; and the collation unicode_nocase, equality
// whatever the case of any letter.

struct sqlite3;
class QSqlDatabase;

namespace velmora::workstation::search {

// False when the connection is no open SQLite connection.
bool registerReportTextFunction(const QSqlDatabase& db);
bool registerReportTextFunction(sqlite3* db);

}  // namespace velmora::workstation::search
