/*
 * Reads and writes the case database through queries on db_. It covers the study table, whose
 * columns map to CaseRow fields through CaseRow::columns(). It also covers pending_images and
 * pending_image_files, which record a save's staged report images, and the lookup tables named by
 * lookupTableName. Changes that take several statements run inside "begin immediate" transactions
 * that are rolled back on a failure. Each method returns a Result, with SQL errors turned into
 * failures by sqlFailure.
 */
#include "workstation/core/case_store.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

#include "workstation/core/database.h"

namespace velmora::workstation {

namespace {

// An empty text is stored as '', never as NULL.
QString textValue(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

}  // namespace

namespace {

CaseRow readRow(const QSqlQuery& query) {
  CaseRow row;
  const QSqlRecord record = query.record();
  row.studyKey = query.value(record.indexOf(QStringLiteral("StudyKey"))).toLongLong();
  // A column missing from the result set leaves its field at the default, so a table lacking some
  // columns can still be read.
  for (const CaseRow::Column& column : CaseRow::columns()) {
    const int at = record.indexOf(QString::fromLatin1(column.name));
    if (at >= 0) row.*column.member = query.value(at).toString();
  }
  return row;
}

// Maps a caller's column name, matched without regard to case, to its fixed spelling. Only names
// from this table ever reach the SQL text of writeColumns.
const char* canonicalColumn(const QString& name) {
  for (const CaseRow::Column& column : CaseRow::columns())
    if (name.compare(QLatin1String(column.name), Qt::CaseInsensitive) == 0) return column.name;
  return nullptr;
}

}  // namespace

// The table is built once, on the first call, and shared by every row.
const std::vector<CaseRow::Column>& CaseRow::columns() {
  static const std::vector<Column> kColumns{
      {"StudyUID", &CaseRow::StudyUID},
      {"Name", &CaseRow::Name},
      {"CName", &CaseRow::CName},
      {"PatientID", &CaseRow::PatientID},
      {"Age", &CaseRow::Age},
      {"Sex", &CaseRow::Sex},
      {"StudyID", &CaseRow::StudyID},
      {"StudyDate", &CaseRow::StudyDate},
      {"ReferDoctor", &CaseRow::ReferDoctor},
      {"Department", &CaseRow::Department},
      {"BodyPart", &CaseRow::BodyPart},
      {"Method", &CaseRow::Method},
      {"ReportDate", &CaseRow::ReportDate},
      {"Finding", &CaseRow::Finding},
      {"Diagnosis", &CaseRow::Diagnosis},
      {"ReportDoctor", &CaseRow::ReportDoctor},
      {"ApproveDoctor", &CaseRow::ApproveDoctor},
      {"ReportFilePath", &CaseRow::ReportFilePath},
      {"ReportTitle", &CaseRow::ReportTitle},
      {"HospitalizedNo", &CaseRow::HospitalizedNo},
      {"BedNo", &CaseRow::BedNo},
      {"Device", &CaseRow::Device},
      {"MCOINo", &CaseRow::MCOINo},
      {"RptFmt", &CaseRow::RptFmt},
      {"Modality", &CaseRow::Modality},
  };
  return kColumns;
}

// Looks the column up without regard to case and returns a pointer into this row, or nullptr for
// an unknown name.
const QString* CaseRow::value(const QString& column) const {
  for (const Column& c : columns())
    if (column.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) return &(this->*c.member);
  return nullptr;
}

QString lookupTableName(LookupTable table) {
  switch (table) {
    case LookupTable::ReportDoctors:
      return QStringLiteral("本科医师");
    case LookupTable::Departments:
      return QStringLiteral("送检科室");
    case LookupTable::ReferringDoctors:
      return QStringLiteral("送检医师");
    case LookupTable::BodyParts:
      return QStringLiteral("检查部位");
    case LookupTable::Methods:
      return QStringLiteral("检查方法");
    case LookupTable::Titles:
      return QStringLiteral("报告标题");
  }
  // Reached only for a value outside the enumerators, which gives an empty name.
  return {};
}

Result<std::optional<CaseRow>> CaseStore::findByStudyUid(const QString& studyUid) {
  QSqlQuery query(db_);
  // When several rows share the UID, the one with the smallest key is read.
  if (!query.prepare(
          QStringLiteral("select * from study where StudyUID = ? order by StudyKey limit 1")))
    return sqlFailure(query.lastError());
  query.addBindValue(textValue(studyUid));
  if (!query.exec()) return sqlFailure(query.lastError());
  // No matching row is a success holding nullopt, not a failure.
  if (!query.next()) return std::nullopt;
  return readRow(query);
}

Result<std::optional<CaseRow>> CaseStore::findByKey(qint64 studyKey) {
  QSqlQuery query(db_);
  if (!query.prepare(QStringLiteral("select * from study where StudyKey = ?")))
    return sqlFailure(query.lastError());
  query.addBindValue(studyKey);
  if (!query.exec()) return sqlFailure(query.lastError());
  if (!query.next()) return std::nullopt;
  return readRow(query);
}

Result<qint64> CaseStore::appendCase(const QString& studyUid, const QString& reportFilePath) {
  QSqlQuery query(db_);
  // One statement: two workstations opening a new case at once make one row between them.
  if (!query.prepare(QStringLiteral("insert into study (StudyUID, ReportFilePath) select ?, ? "
                                    "where not exists (select 1 from study where StudyUID = ?)")))
    return sqlFailure(query.lastError());
  query.addBindValue(textValue(studyUid));
  query.addBindValue(textValue(reportFilePath));
  query.addBindValue(textValue(studyUid));
  if (!query.exec()) return sqlFailure(query.lastError());
  // Reads the row back by UID, so the key is returned whether this call inserted the row or
  // another workstation did.
  const Result<std::optional<CaseRow>> row = findByStudyUid(studyUid);
  if (!row.succeeded()) return failure(row.reason());
  // The row can vanish between the insert and the read when another workstation deletes the case
  // in between.
  if (!*row) return failure("病例记录已被删除");
  return (*row)->studyKey;
}

Result<void> CaseStore::writeColumns(qint64 studyKey, const ColumnValues& values) {
  QStringList assignments;
  for (const auto& [name, value] : values) {
    const char* column = canonicalColumn(name);
    if (!column) return failure("病例表中没有列 " + name.toStdString());
    assignments << QString::fromLatin1(column) + QStringLiteral(" = ?");
  }
  QSqlQuery query(db_);
  // With no columns to set, the method still checks that the row exists, so a save of a deleted
  // case fails.
  if (assignments.isEmpty()) {
    if (!query.prepare(QStringLiteral("select count(*) from study where StudyKey = ?")))
      return sqlFailure(query.lastError());
    query.addBindValue(studyKey);
    if (!query.exec() || !query.next()) return sqlFailure(query.lastError());
    if (query.value(0).toLongLong() == 0) return failure("病例记录已被删除");
    return {};
  }
  if (!query.prepare(QStringLiteral("update study set ") + assignments.join(QStringLiteral(", ")) +
                     QStringLiteral(" where StudyKey = ?")))
    return sqlFailure(query.lastError());
  // Values are bound in the same iteration order that built the assignments, so each "?" gets its
  // own column's value.
  for (const auto& entry : values) query.addBindValue(textValue(entry.second));
  query.addBindValue(studyKey);
  if (!query.exec()) return sqlFailure(query.lastError());
  // No row updated means there is no row with this key.
  if (query.numRowsAffected() == 0) return failure("病例记录已被删除");
  return {};
}

Result<void> CaseStore::updateColumns(qint64 studyKey, const ColumnValues& values) {
  // This overload does nothing for empty values, not even the existence check.
  if (values.empty()) return {};
  return writeColumns(studyKey, values);
}

Result<void> CaseStore::updateColumns(qint64 studyKey, const ColumnValues& values,
                                      const StagedImages& staged) {
  // Immediate: the write lock is waited for under the busy time-out; held, the statements below
  // are prepared without waiting.
  if (QSqlQuery begin(db_); !begin.exec(QStringLiteral("begin immediate")))
    return sqlFailure(begin.lastError());
  Result<void> written = writeColumns(studyKey, values);
  if (written.succeeded()) {
    QSqlQuery query(db_);
    query.prepare(
        QStringLiteral("insert or replace into pending_images (StudyKey, Folder, Written, "
                       "RemoveFrom) values (?, ?, ?, ?)"));
    query.addBindValue(studyKey);
    query.addBindValue(textValue(staged.folder));
    query.addBindValue(static_cast<int>(staged.files.size()));
    query.addBindValue(staged.removeFrom);
    // written keeps the first failure, and each later step is skipped once it fails.
    if (!query.exec()) written = sqlFailure(query.lastError());
  }
  if (written.succeeded()) {
    QSqlQuery query(db_);
    // The file rows of an earlier record are deleted first, so the file list matches this save
    // alone.
    query.prepare(QStringLiteral("delete from pending_image_files where StudyKey = ?"));
    query.addBindValue(studyKey);
    if (!query.exec()) written = sqlFailure(query.lastError());
  }
  for (const StagedFile& file : staged.files) {
    if (!written.succeeded()) break;
    QSqlQuery query(db_);
    query.prepare(
        QStringLiteral("insert into pending_image_files (StudyKey, Slot, Staged, Size, Sha256) "
                       "values (?, ?, ?, ?, ?)"));
    query.addBindValue(studyKey);
    query.addBindValue(file.slot);
    query.addBindValue(textValue(file.staged));
    query.addBindValue(file.size);
    query.addBindValue(textValue(file.sha256));
    if (!query.exec()) written = sqlFailure(query.lastError());
  }
  if (written.succeeded()) {
    QSqlQuery commit(db_);
    if (!commit.exec(QStringLiteral("commit"))) written = sqlFailure(commit.lastError());
  }
  // Any failure rolls back the column update too, so the row and the staged record change together
  // or not at all.
  if (!written.succeeded()) QSqlQuery(db_).exec(QStringLiteral("rollback"));
  return written;
}

Result<std::optional<StagedImages>> CaseStore::stagedImages(qint64 studyKey) {
  QSqlQuery query(db_);
  if (!query.prepare(QStringLiteral(
          "select Folder, Written, RemoveFrom from pending_images where StudyKey = ?")))
    return sqlFailure(query.lastError());
  query.addBindValue(studyKey);
  if (!query.exec()) return sqlFailure(query.lastError());
  if (!query.next()) return std::nullopt;
  StagedImages staged{query.value(0).toString(), {}, query.value(2).toInt()};
  const int written = query.value(1).toInt();
  QSqlQuery files(db_);
  if (!files.prepare(QStringLiteral("select Slot, Staged, Size, Sha256 from pending_image_files "
                                    "where StudyKey = ? order by Slot")))
    return sqlFailure(files.lastError());
  files.addBindValue(studyKey);
  if (!files.exec()) return sqlFailure(files.lastError());
  while (files.next())
    staged.files.push_back({files.value(0).toInt(), files.value(1).toString(),
                            files.value(2).isNull() ? -1 : files.value(2).toLongLong(),
                            files.value(3).toString()});
  // A record of an older version names its files by slot alone.
  if (staged.files.empty())
    for (int n = 1; n <= written; ++n)
      staged.files.push_back({n, QStringLiteral(".rpt%1.bmp.saving").arg(n), -1, {}});
  return staged;
}

namespace {

// Deletes the rows of `studyKey` from the tables, in order, inside a transaction begun by the
// caller; on a failure it is rolled back.
Result<void> deleteRowsOf(QSqlDatabase& db, std::initializer_list<const char*> tables,
                          qint64 studyKey) {
  // Callers list the image tables before study, so rows are deleted in the order given.
  for (const char* table : tables) {
    QSqlQuery query(db);
    query.prepare(QStringLiteral("delete from %1 where StudyKey = ?").arg(QLatin1String(table)));
    query.addBindValue(studyKey);
    if (!query.exec()) {
      const QSqlError error = query.lastError();
      // The failed statement is finished before the rollback runs.
      query.finish();
      QSqlQuery(db).exec(QStringLiteral("rollback"));
      return sqlFailure(error);
    }
  }
  return {};
}

Result<void> commitOrRollBack(QSqlDatabase& db) {
  if (QSqlQuery commit(db); !commit.exec(QStringLiteral("commit"))) {
    const QSqlError error = commit.lastError();
    QSqlQuery(db).exec(QStringLiteral("rollback"));
    return sqlFailure(error);
  }
  return {};
}

}  // namespace

Result<void> CaseStore::clearStagedImages(qint64 studyKey) {
  if (QSqlQuery begin(db_); !begin.exec(QStringLiteral("begin immediate")))
    return sqlFailure(begin.lastError());
  // On a failure, deleteRowsOf has already rolled the transaction back.
  if (Result<void> deleted = deleteRowsOf(db_, {"pending_image_files", "pending_images"}, studyKey);
      !deleted.succeeded())
    return deleted;
  return commitOrRollBack(db_);
}

Result<bool> CaseStore::isCaseFolderUsed(const QString& folder, qint64 exceptKey) {
  QString name = folder;
  while (name.endsWith('/') || name.endsWith('\\')) name.chop(1);
  // Keeps the last name after the trailing separators are trimmed, so "/p/RepImg/c1/" gives "c1".
  name = name.mid(std::max(name.lastIndexOf('/'), name.lastIndexOf('\\')) + 1);
  QSqlQuery query(db_);
  if (!query.prepare(QStringLiteral(
          "select count(*) from study where StudyKey <> ? and (ReportFilePath = ? or "
          "substr(rtrim(ReportFilePath, '/\\'), -?) in (?, ?))")))
    return sqlFailure(query.lastError());
  query.addBindValue(exceptKey);
  query.addBindValue(textValue(folder));
  query.addBindValue(static_cast<int>(name.size()) + 1);
  query.addBindValue(QLatin1Char('/') + name);
  query.addBindValue(QLatin1Char('\\') + name);
  if (!query.exec() || !query.next()) return sqlFailure(query.lastError());
  return query.value(0).toLongLong() > 0;
}

Result<bool> CaseStore::deleteCase(qint64 studyKey, const QString& folder) {
  if (QSqlQuery begin(db_); !begin.exec(QStringLiteral("begin immediate")))
    return sqlFailure(begin.lastError());
  // The check runs inside the same transaction as the delete, so its answer still holds at the
  // commit. An empty folder counts as unused.
  Result<bool> used = folder.isEmpty() ? Result<bool>(false) : isCaseFolderUsed(folder, studyKey);
  if (!used.succeeded()) {
    QSqlQuery(db_).exec(QStringLiteral("rollback"));
    return used;
  }
  if (Result<void> deleted =
          deleteRowsOf(db_, {"pending_image_files", "pending_images", "study"}, studyKey);
      !deleted.succeeded())
    return Failure{deleted.reason()};
  if (Result<void> committed = commitOrRollBack(db_); !committed.succeeded())
    return Failure{committed.reason()};
  // True tells that another case's row still names the same folder.
  return used;
}

Result<std::vector<CaseRow>> CaseStore::allCases() {
  std::vector<CaseRow> rows;
  QSqlQuery query(db_);
  if (!query.exec(QStringLiteral("select * from study order by StudyKey")))
    return sqlFailure(query.lastError());
  while (query.next()) rows.push_back(readRow(query));
  return rows;
}

Result<QStringList> CaseStore::lookupValues(LookupTable table) {
  QStringList values;
  const QString name = lookupTableName(table);
  QSqlQuery query(db_);
  // The table name is one of the fixed names above, never outside input.
  if (!query.exec(QStringLiteral("select \"%1\" from \"%1\" order by rowid").arg(name)))
    return sqlFailure(query.lastError());
  while (query.next()) values << query.value(0).toString();
  return values;
}

Result<qint64> CaseStore::departmentKey(const QString& department) {
  QSqlQuery query(db_);
  if (!query.prepare(QStringLiteral(
          "select skid from \"送检科室\" where \"送检科室\" = ? order by skid limit 1")))
    return sqlFailure(query.lastError());
  query.addBindValue(textValue(department));
  if (!query.exec()) return sqlFailure(query.lastError());
  // A department with no matching row gives key 0, not a failure.
  return query.next() ? query.value(0).toLongLong() : qint64{0};
}

Result<QStringList> CaseStore::referringDoctors(qint64 departmentKey) {
  QStringList doctors;
  QSqlQuery query(db_);
  if (!query.prepare(
          QStringLiteral("select \"送检医师\" from \"送检医师\" where skid = ? order by rowid")))
    return sqlFailure(query.lastError());
  query.addBindValue(departmentKey);
  if (!query.exec()) return sqlFailure(query.lastError());
  while (query.next()) doctors << query.value(0).toString();
  return doctors;
}

// Keeps the first occurrence of each value in order, so "a", "b", "a" gives "a", "b".
QStringList uniqueInOrder(const QStringList& values) {
  QStringList out;
  for (const QString& value : values)
    if (!out.contains(value)) out << value;
  return out;
}

}  // namespace velmora::workstation
