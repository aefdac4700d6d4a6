#include "workstation/core/template_store.h"

#include <QSqlError>
#include <QSqlQuery>

namespace velmora::workstation {

namespace {

// An empty text is stored as '', never as NULL.
QString textValue(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

}  // namespace

std::vector<TemplateNode> TemplateStore::children(qint64 parentKey) {
  error_.clear();
  std::vector<TemplateNode> nodes;
  QSqlQuery query(db_);
  query.prepare(
      QStringLiteral("select zid, \"疾病名称\" from \"常见病变\" where fid = ? order by zid"));
  query.addBindValue(parentKey);
  if (!query.exec()) {
    error_ = query.lastError().text();
    return nodes;
  }
  while (query.next()) nodes.push_back({query.value(0).toLongLong(), query.value(1).toString()});
  return nodes;
}

std::optional<TemplateTexts> TemplateStore::texts(qint64 zid) {
  error_.clear();
  QSqlQuery query(db_);
  query.prepare(
      QStringLiteral("select \"疾病名称\", \"表现\", \"诊断\" from \"常见病变\" where zid = ?"));
  query.addBindValue(zid);
  if (!query.exec()) {
    error_ = query.lastError().text();
    return std::nullopt;
  }
  if (!query.next()) return std::nullopt;
  return TemplateTexts{query.value(0).toString(), query.value(1).toString(),
                       query.value(2).toString()};
}

std::optional<qint64> TemplateStore::add(qint64 parentKey, const QString& name,
                                         const QString& findings, const QString& diagnosis) {
  error_.clear();
  QSqlQuery query(db_);
  query.prepare(QStringLiteral(
      "insert into \"常见病变\" (fid, \"疾病名称\", \"表现\", \"诊断\") values (?, ?, ?, ?)"));
  query.addBindValue(parentKey);
  query.addBindValue(textValue(name));
  query.addBindValue(textValue(findings));
  query.addBindValue(textValue(diagnosis));
  if (!query.exec()) {
    error_ = query.lastError().text();
    return std::nullopt;
  }
  return query.lastInsertId().toLongLong();
}

bool TemplateStore::update(qint64 zid, const QString& name, const QString& findings,
                           const QString& diagnosis) {
  error_.clear();
  if (!db_.transaction()) {
    error_ = db_.lastError().text();
    return false;
  }
  QSqlQuery query(db_);
  query.prepare(QStringLiteral(
      "update \"常见病变\" set \"疾病名称\" = ?, \"表现\" = ?, \"诊断\" = ? where zid = ?"));
  query.addBindValue(textValue(name));
  query.addBindValue(textValue(findings));
  query.addBindValue(textValue(diagnosis));
  query.addBindValue(zid);
  if (!query.exec() || query.numRowsAffected() != 1) {
    error_ =
        query.lastError().isValid() ? query.lastError().text() : QStringLiteral("no such template");
    db_.rollback();
    return false;
  }
  return db_.commit();
}

bool TemplateStore::remove(qint64 zid) {
  error_.clear();
  QSqlQuery query(db_);
  query.prepare(QStringLiteral("delete from \"常见病变\" where zid = ?"));
  query.addBindValue(zid);
  if (!query.exec()) {
    error_ = query.lastError().text();
    return false;
  }
  return true;
}

bool TemplateStore::hasChildren(qint64 zid) {
  QSqlQuery query(db_);
  query.prepare(QStringLiteral("select 1 from \"常见病变\" where fid = ? limit 1"));
  query.addBindValue(zid);
  return query.exec() && query.next();
}

}  // namespace velmora::workstation
