#pragma once
// The case database db/report.mdb: table `study` (one row per case) and the lookup lists.
// Every statement binds its values. Rows come in key order where the old database gave none.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "workstation/core/result.h"

namespace velmora::workstation {

// One row of `study`; the members follow the column order.
struct CaseRow {
  qint64 studyKey = 0;
  QString StudyUID, Name, CName, PatientID, Age, Sex, StudyID, StudyDate, ReferDoctor, Department,
      BodyPart, Method, ReportDate, Finding, Diagnosis, ReportDoctor, ApproveDoctor, ReportFilePath,
      ReportTitle, HospitalizedNo, BedNo, Device, MCOINo, RptFmt, Modality;

  // The text columns in table order (all but StudyKey), with their member.
  struct Column {
    const char* name;
    QString CaseRow::*member;
  };
  static const std::vector<Column>& columns();
  // The value of a column named without regard to case; nullptr for an unknown name.
  const QString* value(const QString& column) const;
};

// One report image of a save, staged in the case folder under a name of that save, with the
// size and SHA-256 (hex) of its bytes; size -1 when the record holds neither (an older record).
struct StagedFile {
  int slot = 0;
  QString staged;
  qint64 size = -1;
  QString sha256;
};

// The report images of a save, staged beside their final names in `folder`: the files move in
// as rptN.bmp, and slots removeFrom..6 are deleted (removeFrom 0: none).
struct StagedImages {
  QString folder;
  std::vector<StagedFile> files;
  int removeFrom = 0;
};

// Column name and value pairs for an update; only the listed columns are written.
using ColumnValues = std::vector<std::pair<QString, QString>>;

// The lookup lists of the patient page: each table has one text column named like the table.
enum class LookupTable { ReportDoctors, Departments, ReferringDoctors, BodyParts, Methods, Titles };
QString lookupTableName(
    LookupTable table);  // 本科医师, 送检科室, 送检医师, 检查部位, 检查方法, 报告标题

class CaseStore {
 public:
  explicit CaseStore(QSqlDatabase db) : db_(std::move(db)) {}

  QSqlDatabase database() const { return db_; }
  bool isOpen() const { return db_.isOpen(); }

  // The first row (lowest key) of the study UID; nullopt when there is none.
  Result<std::optional<CaseRow>> findByStudyUid(const QString& studyUid);
  Result<std::optional<CaseRow>> findByKey(qint64 studyKey);
  // Appends a row holding only StudyUID and ReportFilePath unless the UID has one already; the
  // key of the UID's first row.
  Result<qint64> appendCase(const QString& studyUid, const QString& reportFilePath);
  // Writes the given columns of one row (names checked against the table). On failure nothing
  // of it is written; a row that is gone is a failure.
  Result<void> updateColumns(qint64 studyKey, const ColumnValues& values);
  // The same, and in the same transaction records the report images the save has staged in the
  // case folder (see case_save.h).
  Result<void> updateColumns(qint64 studyKey, const ColumnValues& values,
                             const StagedImages& staged);
  // The staged images of a save whose row is written but whose images may not be in place yet.
  Result<std::optional<StagedImages>> stagedImages(qint64 studyKey);
  Result<void> clearStagedImages(qint64 studyKey);
  // Whether any row keeps `folder` as its case folder: the same path, or a path of another
  // installation that ends in the same folder name, a separator after it or not (it is found under
  // this RepImg, case_folders.h).
  // `exceptKey`: a row not counted.
  Result<bool> isCaseFolderUsed(const QString& folder, qint64 exceptKey = 0);
  // Deletes row `studyKey` (gone already: done). The value: whether another row still keeps
  // `folder`, read in the same transaction, so that the folder is deleted only when it is no
  // other case's.
  Result<bool> deleteCase(qint64 studyKey, const QString& folder);
  // Every row, in key order.
  Result<std::vector<CaseRow>> allCases();

  // The values of a lookup table in key order (duplicates kept).
  Result<QStringList> lookupValues(LookupTable table);
  // The `skid` of the first department row of that name; 0 when none matches.
  Result<qint64> departmentKey(const QString& department);
  // The referring doctors whose `skid` is `departmentKey`, in key order.
  Result<QStringList> referringDoctors(qint64 departmentKey);

 private:
  Result<void> writeColumns(qint64 studyKey, const ColumnValues& values);
  QSqlDatabase db_;
};

// The values in order, each once (the first occurrence wins).
QStringList uniqueInOrder(const QStringList& values);

}  // namespace velmora::workstation
