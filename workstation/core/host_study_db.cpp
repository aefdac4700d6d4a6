/*
 * Lists the series of a study and the images of a series from a QSqlDatabase that the caller
 * supplies. Both queries bind the UID as a parameter and return rows in rowid order. A closed
 * database or a failed exec yields an empty list, and rows read before a later error are kept.
 */
#include "workstation/core/host_study_db.h"

#include <QSqlQuery>

namespace velmora::workstation {

std::vector<SeriesEntry> HostStudyDb::series(const QString& studyUid) const {
  std::vector<SeriesEntry> out;
  if (!db_.isOpen()) return out;
  QSqlQuery query(db_);
  query.prepare(QStringLiteral(
      "select SeriesNumber, SeriesInstanceUID from Series where ReferencedStudyComponent = ? "
      "order by rowid"));
  query.addBindValue(studyUid);
  if (!query.exec()) return out;
  while (query.next()) out.push_back({query.value(0).toString(), query.value(1).toString()});
  return out;
}

QStringList HostStudyDb::images(const QString& seriesUid) const {
  QStringList out;
  if (!db_.isOpen()) return out;
  QSqlQuery query(db_);
  query.prepare(QStringLiteral(
      "select SOPInstanceUID from [Image] where SeriesInstanceUID = ? order by rowid"));
  query.addBindValue(seriesUid);
  if (!query.exec()) return out;
  while (query.next()) out << query.value(0).toString();
  return out;
}

}  // namespace velmora::workstation
