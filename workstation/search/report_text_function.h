#pragma once
// The SQL function report_text(x) on a SQLite connection: the plain text of a stored report
// text (RTF or plain), so the search matches words, not RTF control words.

struct sqlite3;
class QSqlDatabase;

namespace velmora::workstation::search {

// False when the connection is no open SQLite connection.
bool registerReportTextFunction(const QSqlDatabase& db);
bool registerReportTextFunction(sqlite3* db);

}  // namespace velmora::workstation::search
