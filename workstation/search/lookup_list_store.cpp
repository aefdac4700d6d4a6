#include "lookup_list_store.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace velmora::workstation::search {
namespace {

bool knownTable(const QString& table) {
  return table == kReportDoctorsTable || table == kBodyPartsTable || table == kMethodsTable ||
         table == kTitlesTable;
}

}  // namespace

std::optional<QSqlQuery> LookupListStore::run(const QString& sql, const QVariantList& values) {
  QSqlQuery q(db_);
  q.setForwardOnly(true);
  bool ok = q.prepare(sql);
  for (const auto& v : values) q.addBindValue(v);
  if (!ok || !q.exec()) {
    error_ = q.lastError().text();
    return std::nullopt;
  }
  error_.clear();
  return q;
}

bool LookupListStore::exec(const QString& sql, const QVariantList& values) {
  return run(sql, values).has_value();
}

QStringList LookupListStore::column(const QString& sql, const QVariantList& values,
                                    bool skipEmpty) {
  QStringList out;
  auto q = run(sql, values);
  while (q && q->next()) {
    QString value = q->value(0).toString();
    if (skipEmpty && value.isEmpty()) continue;
    if (!out.contains(value)) out << value;
  }
  return out;
}

QStringList LookupListStore::values(const QString& table) {
  if (!knownTable(table)) return {};
  return column(QStringLiteral("select %1 from %1 order by rowid").arg(table), {}, false);
}

bool LookupListStore::add(const QString& table, const QString& text) {
  return knownTable(table) &&
         exec(QStringLiteral("insert into %1 (%1) values (?)").arg(table), {text});
}

bool LookupListStore::rename(const QString& table, const QString& from, const QString& to) {
  if (!knownTable(table)) return false;
  if (!exec(QStringLiteral("update %1 set %1=? where rowid=(select rowid from %1 where %1=? order "
                           "by rowid limit 1)")
                .arg(table),
            {to, from}))
    return false;
  return true;
}

bool LookupListStore::remove(const QString& table, const QString& text) {
  return knownTable(table) && exec(QStringLiteral("delete from %1 where %1=?").arg(table), {text});
}

QStringList LookupListStore::departments() {
  return column(QStringLiteral("select 送检科室 from 送检科室 order by rowid"), {}, true);
}

std::optional<qint64> LookupListStore::departmentKey(const QString& department) {
  auto q = run(QStringLiteral("select skid from 送检科室 where 送检科室=? order by rowid limit 1"),
               {department});
  if (!q || !q->next() || q->value(0).isNull() || q->value(0).toString().isEmpty())
    return std::nullopt;
  return q->value(0).toLongLong();
}

QStringList LookupListStore::doctorsOf(const QString& department) {
  auto key = departmentKey(department);
  if (!key) return {};
  return column(QStringLiteral("select 送检医师 from 送检医师 where skid=? order by rowid"), {*key},
                true);
}

bool LookupListStore::addDepartment(const QString& name) {
  if (departments().contains(name)) return false;
  return exec(QStringLiteral("insert into 送检科室 (送检科室) values (?)"), {name});
}

bool LookupListStore::renameDepartment(const QString& from, const QString& to) {
  return exec(
      QStringLiteral(
          "update 送检科室 set 送检科室=? where rowid=(select rowid from 送检科室 where 送检科室=? "
          "order by rowid limit 1)"),
      {to, from});
}

bool LookupListStore::removeDepartment(const QString& name) {
  return exec(QStringLiteral("delete from 送检科室 where 送检科室=?"), {name});
}

bool LookupListStore::addDoctor(const QString& department, const QString& name) {
  auto key = departmentKey(department);
  return key &&
         exec(QStringLiteral("insert into 送检医师 (送检医师, skid) values (?, ?)"), {name, *key});
}

bool LookupListStore::renameDoctor(const QString& department, const QString& from,
                                   const QString& to) {
  auto key = departmentKey(department);
  return key &&
         exec(QStringLiteral(
                  "update 送检医师 set 送检医师=? where rowid=(select rowid from 送检医师 where "
                  "送检医师=? and skid=? order by rowid limit 1)"),
              {to, from, *key});
}

bool LookupListStore::removeDoctor(const QString& name) {
  return exec(QStringLiteral("delete from 送检医师 where 送检医师=?"), {name});
}

}  // namespace velmora::workstation::search
