/*
 * Reads and edits the case database's lookup tables through one connection, each call running a
 * single prepared statement with its values bound by position. Each of the four simple lists lives
 * in a table whose column has the table's own name, and a name outside those four is refused
 * before any SQL is built. Departments are keyed by skid, and doctors point at their department
 * through the same skid, so every doctor call except removal first looks the department's key up
 * by name. Failures come back as Result reasons built from the driver's error, and reads return
 * distinct values in rowid order.
 */
#include "lookup_list_store.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "workstation/core/database.h"

namespace velmora::workstation::search {
namespace {

// Checks the table name, which is spliced into the SQL text with arg() rather than bound; every
// simple-list method calls this first.
bool knownTable(const QString& table) {
  return table == kReportDoctorsTable || table == kBodyPartsTable || table == kMethodsTable ||
         table == kTitlesTable;
}

Failure unknownTable(const QString& table) {
  return failure("unknown list " + table.toStdString());
}

}  // namespace

// Forward-only because callers step through the rows once. Values bind in order to the ?
// placeholders, and a failed prepare or exec becomes the driver's last error.
Result<QSqlQuery> LookupListStore::run(const QString& sql, const QVariantList& values) {
  QSqlQuery q(db_);
  q.setForwardOnly(true);
  bool ok = q.prepare(sql);
  for (const auto& v : values) q.addBindValue(v);
  if (!ok || !q.exec()) return sqlFailure(q.lastError());
  return q;
}

Result<void> LookupListStore::exec(const QString& sql, const QVariantList& values) {
  if (Result<QSqlQuery> q = run(sql, values); !q.succeeded()) return failure(q.reason());
  return {};
}

// Collects column 0 of each row and keeps only the first occurrence of each value: rows A, empty,
// A, B give A, B with skipEmpty and A, empty, B without it.
Result<QStringList> LookupListStore::column(const QString& sql, const QVariantList& values,
                                            bool skipEmpty) {
  Result<QSqlQuery> q = run(sql, values);
  if (!q.succeeded()) return failure(q.reason());
  QStringList out;
  while (q->next()) {
    QString value = q->value(0).toString();
    if (skipEmpty && value.isEmpty()) continue;
    if (!out.contains(value)) out << value;
  }
  return out;
}

Result<QStringList> LookupListStore::values(const QString& table) {
  if (!knownTable(table)) return unknownTable(table);
  // For 检查部位 this runs select 检查部位 from 检查部位 order by rowid.
  return column(QStringLiteral("select %1 from %1 order by rowid").arg(table), {}, false);
}

Result<void> LookupListStore::add(const QString& table, const QString& text) {
  if (!knownTable(table)) return unknownTable(table);
  return exec(QStringLiteral("insert into %1 (%1) values (?)").arg(table), {text});
}

Result<void> LookupListStore::rename(const QString& table, const QString& from, const QString& to) {
  if (!knownTable(table)) return unknownTable(table);
  // When no row holds from, the subquery yields null, rowid=null matches nothing, and the call
  // still succeeds.
  return exec(
      QStringLiteral("update %1 set %1=? where rowid=(select rowid from %1 where %1=? order "
                     "by rowid limit 1)")
          .arg(table),
      {to, from});
}

Result<void> LookupListStore::remove(const QString& table, const QString& text) {
  if (!knownTable(table)) return unknownTable(table);
  return exec(QStringLiteral("delete from %1 where %1=?").arg(table), {text});
}

Result<QStringList> LookupListStore::departments() {
  return column(QStringLiteral("select 送检科室 from 送检科室 order by rowid"), {}, true);
}

Result<std::optional<qint64>> LookupListStore::departmentKey(const QString& department) {
  Result<QSqlQuery> q =
      run(QStringLiteral("select skid from 送检科室 where 送检科室=? order by rowid limit 1"),
          {department});
  if (!q.succeeded()) return failure(q.reason());
  // A missing row, a null skid and a skid whose text is empty all count as no department rather
  // than as a failure.
  if (!q->next() || q->value(0).isNull() || q->value(0).toString().isEmpty()) return std::nullopt;
  return q->value(0).toLongLong();
}

Result<QStringList> LookupListStore::doctorsOf(const QString& department) {
  const Result<std::optional<qint64>> key = departmentKey(department);
  if (!key.succeeded()) return failure(key.reason());
  // An unknown department lists no doctors instead of failing.
  if (!*key) return QStringList{};
  return column(QStringLiteral("select 送检医师 from 送检医师 where skid=? order by rowid"),
                {**key}, true);
}

Result<bool> LookupListStore::addDepartment(const QString& name) {
  const Result<QStringList> names = departments();
  if (!names.succeeded()) return failure(names.reason());
  // The check runs against departments(), so it compares with the distinct non-empty names only.
  if (names->contains(name)) return false;
  if (Result<void> added =
          exec(QStringLiteral("insert into 送检科室 (送检科室) values (?)"), {name});
      !added.succeeded())
    return failure(added.reason());
  return true;
}

Result<void> LookupListStore::renameDepartment(const QString& from, const QString& to) {
  return exec(
      QStringLiteral(
          "update 送检科室 set 送检科室=? where rowid=(select rowid from 送检科室 where 送检科室=? "
          "order by rowid limit 1)"),
      {to, from});
}

Result<void> LookupListStore::removeDepartment(const QString& name) {
  return exec(QStringLiteral("delete from 送检科室 where 送检科室=?"), {name});
}

Result<bool> LookupListStore::addDoctor(const QString& department, const QString& name) {
  const Result<std::optional<qint64>> key = departmentKey(department);
  if (!key.succeeded()) return failure(key.reason());
  // No key means no insert, so a doctor is never added without a department.
  if (!*key) return false;
  if (Result<void> added = exec(
          QStringLiteral("insert into 送检医师 (送检医师, skid) values (?, ?)"), {name, **key});
      !added.succeeded())
    return failure(added.reason());
  return true;
}

Result<bool> LookupListStore::renameDoctor(const QString& department, const QString& from,
                                           const QString& to) {
  const Result<std::optional<qint64>> key = departmentKey(department);
  if (!key.succeeded()) return failure(key.reason());
  if (!*key) return false;
  // The skid in the subquery leaves a doctor of the same name in another department untouched.
  if (Result<void> renamed = exec(
          QStringLiteral("update 送检医师 set 送检医师=? where rowid=(select rowid from 送检医师 "
                         "where 送检医师=? and skid=? order by rowid limit 1)"),
          {to, from, **key});
      !renamed.succeeded())
    return failure(renamed.reason());
  return true;
}

Result<void> LookupListStore::removeDoctor(const QString& name) {
  return exec(QStringLiteral("delete from 送检医师 where 送检医师=?"), {name});
}

}  // namespace velmora::workstation::search
