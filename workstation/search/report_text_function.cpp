/*
 * Registers three one-argument SQL functions and one collation on a SQLite connection, then uses
 * two of them to rebuild the searchable text of queued studies. Each function returns NULL for a
 * NULL argument, reads its argument as UTF-8 text with an explicit byte length, and hands SQLite
 * its result with SQLITE_TRANSIENT so SQLite copies it before the local string is destroyed. The
 * QSqlDatabase overload pulls the raw sqlite3 handle out of the Qt driver and forwards to the raw
 * overload. refreshSearchTexts calls report_text and search_fold in its SQL, so registration must
 * already have happened on the same connection.
 */
#include "report_text_function.h"

#include <sqlite3.h>

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <string>
#include <string_view>

#include "case_search_query.h"
#include "findings_text.h"
#include "workstation/core/database.h"

namespace velmora::workstation::search {
namespace {

// Gives the plain text of one stored report text by passing its bytes, with their length, to
// print::findingsPlainText. The argc check only guards the call: registration fixes the argument
// count at 1.
void reportText(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  // The text is fetched before its byte count so the count is that of the UTF-8 form.
  // sqlite3_value_text can return null, which is why an empty view stands in for it.
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const int size = sqlite3_value_bytes(argv[0]);
  std::string plain =
      print::findingsPlainText(std::string_view(text ? text : "", static_cast<size_t>(size)));
  sqlite3_result_text(context, plain.data(), static_cast<int>(plain.size()), SQLITE_TRANSIENT);
}

// One form for a word however it was composed (e + U+0301 or é), case folded.
QString searchForm(const QString& text) {
  return text.normalized(QString::NormalizationForm_C).toCaseFolded();
}

// The same fold is applied when study_search_text is filled and to the search term in
// search_fold(?). Stored text and query therefore reach instr in one form.
void searchFold(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const QByteArray folded =
      searchForm(QString::fromUtf8(text ? text : "", sqlite3_value_bytes(argv[0]))).toUtf8();
  sqlite3_result_text(context, folded.constData(), static_cast<int>(folded.size()),
                      SQLITE_TRANSIENT);
}

// Puts a stored study date in one text form, so that dates compare as plain strings in where and
// order by. The test of normalizedStudyDate shows "2012/6/15" becoming "2012-06-15", and text it
// cannot read, such as "2012/13/1", coming back unchanged.
void studyDate(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const std::string date = normalizedStudyDate(
      std::string(text ? text : "", static_cast<size_t>(sqlite3_value_bytes(argv[0]))));
  sqlite3_result_text(context, date.data(), static_cast<int>(date.size()), SQLITE_TRANSIENT);
}

// Collation callback. SQLite passes buffers that are not NUL-terminated, so each side is decoded
// with its own length. Both sides are brought to NFC and then compared without regard to case;
// "élodie" and "ÉLODIE" compare equal (0).
int compareNoCase(void*, int sizeA, const void* a, int sizeB, const void* b) {
  const QString left = QString::fromUtf8(static_cast<const char*>(a), sizeA);
  const QString right = QString::fromUtf8(static_cast<const char*>(b), sizeB);
  return QString::compare(left.normalized(QString::NormalizationForm_C),
                          right.normalized(QString::NormalizationForm_C), Qt::CaseInsensitive);
}

}  // namespace

// Stops at the first registration that fails and returns false; any function registered before
// that failure stays registered. SQLITE_DETERMINISTIC tells SQLite that equal arguments always
// give equal results.
bool registerReportTextFunction(sqlite3* db) {
  return db &&
         sqlite3_create_function(db, kReportTextFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                 nullptr, &reportText, nullptr, nullptr) == SQLITE_OK &&
         sqlite3_create_function(db, kSearchFoldFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                 nullptr, &searchFold, nullptr, nullptr) == SQLITE_OK &&
         sqlite3_create_function(db, kStudyDateFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                 nullptr, &studyDate, nullptr, nullptr) == SQLITE_OK &&
         sqlite3_create_collation(db, kNoCaseCollation, SQLITE_UTF8, nullptr, &compareNoCase) ==
             SQLITE_OK;
}

// Returns false unless the connection is open and its driver handle is a sqlite3*. The type-name
// check is what makes the cast below valid.
bool registerReportTextFunction(const QSqlDatabase& db) {
  if (!db.isOpen() || !db.driver()) return false;
  QVariant handle = db.driver()->handle();
  if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return false;
  // The QVariant stores the pointer itself, so data() points at that stored pointer and is
  // dereferenced once.
  return registerReportTextFunction(*static_cast<sqlite3* const*>(handle.data()));
}

Result<void> refreshSearchTexts(const QSqlDatabase& connection) {
  // QSqlQuery takes a non-const QSqlDatabase; the copy refers to the same open connection.
  QSqlDatabase db = connection;
  QSqlQuery query(db);
  if (!query.exec(QStringLiteral("select exists (select 1 from study_search_stale)")))
    return sqlFailure(query.lastError());
  // With nothing queued, success is returned without opening a transaction, so no write is
  // attempted at all.
  if (!query.next() || query.value(0).toInt() == 0) return {};
  // Releases the select's result before the same query object runs the transaction statements.
  query.finish();
  // Immediate: no other writer queues a case between reading the queue and emptying it.
  if (!query.exec(QStringLiteral("begin immediate"))) return sqlFailure(query.lastError());
  // Order matters: the texts are rebuilt from the current study rows before the queue is emptied,
  // and both are made durable together at commit.
  const QString statements[] = {
      QStringLiteral("insert or replace into study_search_text (StudyKey, Finding, Diagnosis) "
                     "select StudyKey, search_fold(report_text(Finding)), "
                     "search_fold(report_text(Diagnosis)) from study "
                     "where StudyKey in (select StudyKey from study_search_stale)"),
      QStringLiteral("delete from study_search_stale"),
      QStringLiteral("commit"),
  };
  // The first statement that fails, including commit, ends the loop. Its error is kept before the
  // rollback runs on a separate query, and that error is what gets returned.
  for (const QString& statement : statements) {
    if (!query.exec(statement)) {
      const QSqlError error = query.lastError();
      QSqlQuery(db).exec(QStringLiteral("rollback"));
      return sqlFailure(error);
    }
  }
  return {};
}

}  // namespace velmora::workstation::search
