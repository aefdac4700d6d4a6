/*
 * Sets up a test case database: it opens or creates a SQLite file under a given connection name,
 * builds the report tables from the schema script and fills the study table with four sample
 * cases. `openCaseDatabase` must come before `insertCases`, which writes into the `study` table
 * that the script creates. Finding and Diagnosis go in as rich-edit RTF, and each case's folder is
 * placed under a caller-chosen root.
 */
#include "search_fixture.h"

#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

#include "print_fixture.h"
#include "workstation/core/database.h"
#include "workstation/core/schema_scripts.h"

namespace velmora::workstation::search::test {
namespace {

// Findings and diagnoses are stored in the same rich-edit RTF form that `print::test::richEditRtf`
// produces, not as plain text, so search tests meet real stored content.
std::string rtf(const std::string& utf8) { return print::test::richEditRtf(utf8); }

// Each row's fields follow `SampleCase` member order. The rows mix Chinese and ASCII text and
// reuse some doctors across cases. The fourth row has a name with an apostrophe and an empty Age.
constexpr SampleCase kCases[] = {
    {"张三", "男", "35岁", "101", "2026-01-05", "李医生", "呼吸内科", "右肺上叶见结节影", "肺结节",
     "MZ1", "ZY1", "1床", "赵审", "王报", "CT检查报告单", "胸部", "CT-64"},
    {"李四", "女", "10", "102", "2026-03-10", "刘医生", "儿科", "肝脏形态正常 100%", "未见异常",
     "MZ2", "ZY2", "2床", "钱审", "孙报", "超声报告单", "腹部", "US-1"},
    {"王五", "男", "100", "103", "2026-06-20", "李医生", "骨科", "骨质未见破坏 par", "骨折", "MZ3",
     "ZY3", "3床", "赵审", "王报", "DR检查报告单", "四肢", "DR-2"},
    {"O'Neil", "M", "", "104", "2025-12-31", "Dr. Smith", "急诊科", "brain normal", "正常", "MZ4",
     "ZY4", "4床", "钱审", "孙报", "MR检查报告单", "头部", "MR-3"},
};

}  // namespace

// `name` is passed to `addDatabase`, so callers opening several case databases at once need
// distinct names.
QSqlDatabase openCaseDatabase(const std::filesystem::path& file, const QString& name) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
  db.setDatabaseName(QString::fromStdString(file.string()));
  db.open();
  // If the schema script fails, the function throws `std::runtime_error` carrying the script's
  // reason instead of returning a database without tables.
  const Result<void> made = runScript(db, QString::fromUtf8(reportSchemaScript()));
  if (!made.succeeded()) throw std::runtime_error("case database: " + made.reason());
  return db;
}

void insertCases(QSqlDatabase& db, const std::filesystem::path& caseRoot) {
  QSqlQuery q(db);
  // The 21 positional placeholders are filled by `addBindValue` below, so the value list must keep
  // exactly this column order.
  q.prepare(
      QStringLiteral("insert into study (StudyUID, Name, Sex, Age, StudyID, StudyDate, "
                     "ReferDoctor, Department, Finding, Diagnosis, "
                     "MCOINo, HospitalizedNo, BedNo, ApproveDoctor, ReportDoctor, ReportTitle, "
                     "BodyPart, Device, ReportFilePath, "
                     "PatientID, Modality) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
  for (const SampleCase& c : kCases) {
    const QString id = QString::fromUtf8(c.StudyID);
    // Values bind by position, one `addBindValue` per placeholder, in the order of the column list
    // above.
    for (const QVariant& v : QVariantList{"1.2.3." + id,
                                          QString::fromUtf8(c.Name),
                                          QString::fromUtf8(c.Sex),
                                          QString::fromUtf8(c.Age),
                                          id,
                                          QString::fromUtf8(c.StudyDate),
                                          QString::fromUtf8(c.ReferDoctor),
                                          QString::fromUtf8(c.Department),
                                          QString::fromStdString(rtf(c.Finding)),
                                          QString::fromStdString(rtf(c.Diagnosis)),
                                          QString::fromUtf8(c.MCOINo),
                                          QString::fromUtf8(c.HospitalizedNo),
                                          QString::fromUtf8(c.BedNo),
                                          QString::fromUtf8(c.ApproveDoctor),
                                          QString::fromUtf8(c.ReportDoctor),
                                          QString::fromUtf8(c.ReportTitle),
                                          QString::fromUtf8(c.BodyPart),
                                          QString::fromUtf8(c.Device),
                                          QString::fromStdString((caseRoot / c.StudyID).string()),
                                          "P" + id,
                                          "CT"})
      q.addBindValue(v);
    q.exec();
  }
}

}  // namespace velmora::workstation::search::test
