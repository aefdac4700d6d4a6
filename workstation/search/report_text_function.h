#pragma once
// What the case search needs on a SQLite connection: the SQL function report_text(x), the plain
// text of a stored report text (RTF or plain), so the search matches words, not RTF control
// words; search_fold(x), x in Unicode normal form C with the case of every letter folded;
// study_date(x), a stored date as yyyy-MM-dd; and the collation unicode_nocase, equality whatever
// the case of any letter and however a character is composed.

#include "workstation/core/result.h"

struct sqlite3;
class QSqlDatabase;

namespace velmora::workstation::search {

// False when the connection is no open SQLite connection.
bool registerReportTextFunction(const QSqlDatabase& db);
bool registerReportTextFunction(sqlite3* db);

// Brings the search texts (table study_search_text) up to date with every case queued since
// (by the triggers of `study`), in one transaction. Needs the functions above on `db`. On failure
// nothing is changed and the reason is returned.
Result<void> refreshSearchTexts(const QSqlDatabase& db);

}  // namespace velmora::workstation::search
