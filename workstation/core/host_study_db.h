#pragma once
// The host's study database (DICOMdb.mdb), read only: the series of a study and the images of
// a series.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <vector>

namespace velmora::workstation {

struct SeriesEntry {
  QString seriesNumber;  // as text
  QString seriesUid;
};

class HostStudyDb {
 public:
  explicit HostStudyDb(QSqlDatabase db) : db_(std::move(db)) {}

  // In key order; a database error ends the listing (what was read so far is kept).
  std::vector<SeriesEntry> series(const QString& studyUid) const;
  QStringList images(const QString& seriesUid) const;

 private:
  QSqlDatabase db_;
};

}  // namespace velmora::workstation
