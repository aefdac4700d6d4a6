#include "report_text_function.h"

#include <sqlite3.h>

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <string>
#include <string_view>

#include "case_search_query.h"
#include "findings_text.h"

namespace velmora::workstation::search {
namespace {

void reportText(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const int size = sqlite3_value_bytes(argv[0]);
  std::string plain =
      print::findingsPlainText(std::string_view(text ? text : "", static_cast<size_t>(size)));
  sqlite3_result_text(context, plain.data(), static_cast<int>(plain.size()), SQLITE_TRANSIENT);
}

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

int compareNoCase(void*, int sizeA, const void* a, int sizeB, const void* b) {
  const QString left = QString::fromUtf8(static_cast<const char*>(a), sizeA);
  const QString right = QString::fromUtf8(static_cast<const char*>(b), sizeB);
  return QString::compare(left, right, Qt::CaseInsensitive);
}

}  // namespace

bool registerReportTextFunction(sqlite3* db) {
  return db &&
         sqlite3_create_function(db, kReportTextFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                 nullptr, &reportText, nullptr, nullptr) == SQLITE_OK &&
         sqlite3_create_function(db, kStudyDateFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                 nullptr, &studyDate, nullptr, nullptr) == SQLITE_OK &&
         sqlite3_create_collation(db, kNoCaseCollation, SQLITE_UTF8, nullptr, &compareNoCase) ==
             SQLITE_OK;
}

bool registerReportTextFunction(const QSqlDatabase& db) {
  if (!db.isOpen() || !db.driver()) return false;
  QVariant handle = db.driver()->handle();
  if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return false;
  return registerReportTextFunction(*static_cast<sqlite3* const*>(handle.data()));
}

}  // namespace velmora::workstation::search
