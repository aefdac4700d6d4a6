/*
 * Reads and edits the template tree table through one connection, binding every value as a
 * parameter. Texts read back go through templateText, so a template stored as RTF comes out as
 * plain paragraphs joined by '\n'. Any other stored text is returned unchanged. Every write passes
 * its texts through textValue, so a null QString is stored as empty text.
 */
#include "workstation/core/template_store.h"

#include <QSqlError>
#include <QSqlQuery>

#include "workstation/core/database.h"
#include "workstation/core/rtf_reader.h"
#include "workstation/core/rtf_text.h"

namespace velmora::workstation {

namespace {

// An empty text is stored as '', never as NULL.
QString textValue(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

// A template text stored as RTF (as another program may write it) reads as a report text does.
QString templateText(const QString& stored) {
  // toStdString gives UTF-8, which is what isRtfText and readRtf take.
  const std::string bytes = stored.toStdString();
  return isRtfText(bytes) ? readRtf(bytes).plainText() : stored;
}

}  // namespace

Result<std::vector<TemplateNode>> TemplateStore::children(qint64 parentKey) {
  std::vector<TemplateNode> nodes;
  QSqlQuery query(db_);
  query.prepare(
      QStringLiteral("select zid, \"疾病名称\" from \"常见病变\" where fid = ? order by zid"));
  query.addBindValue(parentKey);
  if (!query.exec()) return sqlFailure(query.lastError());
  while (query.next()) nodes.push_back({query.value(0).toLongLong(), query.value(1).toString()});
  return nodes;
}

Result<std::optional<TemplateTexts>> TemplateStore::texts(qint64 zid) {
  QSqlQuery query(db_);
  query.prepare(
      QStringLiteral("select \"疾病名称\", \"表现\", \"诊断\" from \"常见病变\" where zid = ?"));
  query.addBindValue(zid);
  if (!query.exec()) return sqlFailure(query.lastError());
  // No row for zid is a successful empty answer, not a failure.
  if (!query.next()) return std::nullopt;
  return TemplateTexts{query.value(0).toString(), templateText(query.value(1).toString()),
                       templateText(query.value(2).toString())};
}

Result<qint64> TemplateStore::add(qint64 parentKey, const QString& name, const QString& findings,
                                  const QString& diagnosis) {
  QSqlQuery query(db_);
  query.prepare(QStringLiteral(
      "insert into \"常见病变\" (fid, \"疾病名称\", \"表现\", \"诊断\") values (?, ?, ?, ?)"));
  query.addBindValue(parentKey);
  query.addBindValue(textValue(name));
  query.addBindValue(textValue(findings));
  query.addBindValue(textValue(diagnosis));
  if (!query.exec()) return sqlFailure(query.lastError());
  // The new key comes from the driver's last insert ID.
  return query.lastInsertId().toLongLong();
}

Result<void> TemplateStore::update(qint64 zid, const QString& name, const QString& findings,
                                   const QString& diagnosis) {
  // The update runs in its own transaction so that one that changed no row can be rolled back.
  if (!db_.transaction()) return sqlFailure(db_.lastError());
  QSqlQuery query(db_);
  query.prepare(QStringLiteral(
      "update \"常见病变\" set \"疾病名称\" = ?, \"表现\" = ?, \"诊断\" = ? where zid = ?"));
  query.addBindValue(textValue(name));
  query.addBindValue(textValue(findings));
  query.addBindValue(textValue(diagnosis));
  query.addBindValue(zid);
  // Exactly one changed row is required: 0 means there is no such zid.
  if (!query.exec() || query.numRowsAffected() != 1) {
    // A failed statement reports its SQL error. A statement that ran but matched no row reports
    // "no such template".
    const Failure failed =
        query.lastError().isValid() ? sqlFailure(query.lastError()) : failure("no such template");
    db_.rollback();
    return failed;
  }
  if (!db_.commit()) return sqlFailure(db_.lastError());
  return {};
}

Result<void> TemplateStore::remove(qint64 zid) {
  QSqlQuery query(db_);
  query.prepare(QStringLiteral("delete from \"常见病变\" where zid = ?"));
  query.addBindValue(zid);
  // A zid that matches no row still succeeds.
  if (!query.exec()) return sqlFailure(query.lastError());
  return {};
}

Result<bool> TemplateStore::hasChildren(qint64 zid) {
  QSqlQuery query(db_);
  query.prepare(QStringLiteral("select 1 from \"常见病变\" where fid = ? limit 1"));
  query.addBindValue(zid);
  if (!query.exec()) return sqlFailure(query.lastError());
  // The answer is true as soon as one child row exists; the limit stops the query at the first
  // one.
  return query.next();
}

}  // namespace velmora::workstation
