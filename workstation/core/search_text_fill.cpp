/*
 * Fills the folded search texts of queued cases in two phases. First it reads the queue joined to
 * the case rows and decodes them, with no lock taken. Then one immediate transaction stores each
 * text and takes its case off the queue. Queued keeps each row's stored values, so the write can
 * check that the case row still holds them. A failed statement inside the transaction rolls the
 * whole step back.
 */
#include "workstation/core/search_text_fill.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <vector>

#include "workstation/core/database.h"
#include "workstation/core/rtf_reader.h"

namespace velmora::workstation {

namespace {

struct Queued {
  qint64 key = 0;
  QVariant finding, diagnosis;  // as stored; null when the case row is gone
  // Set when the left join found no case row: such a key is only taken off the queue.
  bool rowGone = false;
};

}  // namespace

QVariant searchTextOf(const QVariant& stored) {
  // Null stays null, typed as a string, so the bound value stores SQL NULL.
  if (stored.isNull()) return QVariant(QMetaType::fromType<QString>());
  const QByteArray bytes = stored.toByteArray();
  return QString::fromStdString(storedTextPlain(std::string_view(bytes.constData(), bytes.size())))
      .toCaseFolded();
}

Result<int> fillSearchTextStep(const QSqlDatabase& connection, int rows) {
  QSqlDatabase db = connection;
  std::vector<Queued> queued;
  {
    QSqlQuery read(db);
    read.setForwardOnly(true);
    // The key order and the limit make successive steps work through the queue from the lowest key
    // up.
    read.prepare(QStringLiteral(
        "select q.StudyKey, s.Finding, s.Diagnosis, s.StudyKey is null from study_search_stale q "
        "left join study s on s.StudyKey = q.StudyKey order by q.StudyKey limit ?"));
    read.addBindValue(rows);
    if (!read.exec()) return sqlFailure(read.lastError());
    while (read.next())
      queued.push_back(
          {read.value(0).toLongLong(), read.value(1), read.value(2), read.value(3).toInt() != 0});
  }
  if (queued.empty()) return 0;
  std::vector<std::pair<QVariant, QVariant>> texts;
  texts.reserve(queued.size());
  for (const Queued& q : queued)
    texts.emplace_back(searchTextOf(q.finding), searchTextOf(q.diagnosis));

  QSqlQuery query(db);
  // begin immediate takes the write lock at once, so a busy database fails here rather than midway
  // through the inserts.
  if (!query.exec(QStringLiteral("begin immediate"))) return sqlFailure(query.lastError());
  const auto fail = [&](const QSqlError& error) -> Result<int> {
    // The query is finished before the rollback so that it cannot hold the transaction open.
    query.finish();
    QSqlQuery(db).exec(QStringLiteral("rollback"));
    return sqlFailure(error);
  };
  int taken = 0;
  for (size_t i = 0; i < queued.size(); ++i) {
    const Queued& q = queued[i];
    if (!q.rowGone) {
      // Stored only while the row still holds the texts it was made from.
      query.prepare(
          QStringLiteral("insert or replace into study_search_text (StudyKey, Finding, Diagnosis) "
                         "select ?, ?, ? where exists (select 1 from study where StudyKey = ? "
                         "and Finding is ? and Diagnosis is ?)"));
      for (const QVariant& v : {QVariant(q.key), texts[i].first, texts[i].second, QVariant(q.key),
                                q.finding, q.diagnosis})
        query.addBindValue(v);
      if (!query.exec()) return fail(query.lastError());
      // No row was inserted because Finding or Diagnosis changed after the read; "is" compares
      // NULLs too. The case stays queued and is not counted.
      if (query.numRowsAffected() != 1) continue;
    }
    // Reached both for stored texts and for vanished cases: both leave the queue.
    query.prepare(QStringLiteral("delete from study_search_stale where StudyKey = ?"));
    query.addBindValue(q.key);
    if (!query.exec()) return fail(query.lastError());
    ++taken;
  }
  query.finish();
  // taken counts only the cases taken off the queue. It can be 0 for a full batch when every case
  // changed in the meantime.
  if (!query.exec(QStringLiteral("commit"))) return fail(query.lastError());
  return taken;
}

}  // namespace velmora::workstation
