// velmora-report-pdf PROGRAM-FOLDER CASE-DATABASE STUDY-UID OUT.pdf [PAPER [HOSPITAL-NAME]]
// Prints one case of a report database through the paper's report template into a PDF file.
// STUDY-UID "-" prints the newest case.
#include <QGuiApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cstdio>
#include <filesystem>

#include "case_row_snapshot.h"
#include "report_exports.h"
#include "report_layout.h"
#include "report_renderer.h"

using namespace velmora::workstation::print;
using velmora::workstation::Result;

// Answers 2 for a wrong argument count and 1 for any failure to open, find, load or export.
int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: velmora-report-pdf PROGRAM-FOLDER CASE-DATABASE STUDY-UID OUT.pdf [PAPER "
                 "[HOSPITAL]]\n");
    return 2;
  }
  // Created before any rendering, as Qt's painting and font code needs a GUI application object.
  QGuiApplication app(argc, argv);
  const std::string paper = argc > 5 ? argv[5] : "A4";
  const QString host = argc > 6 ? QString::fromUtf8(argv[6]) : QString();
  CaseSnapshot snapshot;
  {
    // The database and query live in this block, so both are destroyed before removeDatabase
    // releases the named connection.
    QSqlDatabase db =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("report-pdf"));
    db.setDatabaseName(QString::fromUtf8(argv[2]));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open()) {
      std::fprintf(stderr, "cannot open %s: %s\n", argv[2],
                   db.lastError().text().toUtf8().constData());
      return 1;
    }
    QSqlQuery query(db);
    // "-" takes the row with the highest StudyKey. Otherwise the row with the lowest StudyKey
    // among rows with that StudyUID is taken.
    if (std::string(argv[3]) == "-") {
      query.prepare(QStringLiteral("select * from study order by StudyKey desc limit 1"));
    } else {
      query.prepare(
          QStringLiteral("select * from study where StudyUID = ? order by StudyKey limit 1"));
      query.addBindValue(QString::fromUtf8(argv[3]));
    }
    if (!query.exec() || !query.next()) {
      std::fprintf(stderr, "no case %s in %s\n", argv[3], argv[2]);
      return 1;
    }
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
      setColumn(snapshot, record.fieldName(i).toStdString(),
                query.value(i).toString().toStdString());
    findCaseFolder(snapshot, QString::fromUtf8(argv[1]));
  }
  QSqlDatabase::removeDatabase(QStringLiteral("report-pdf"));
  int count = 0;
  // Counts rpt1.bmp, rpt2.bmp and so on in the case folder up to six, stopping at the first gap.
  // With rpt1, rpt2 and rpt4 present, the count is 2.
  while (count < 6 && std::filesystem::exists(std::filesystem::path(snapshot.caseDir()) /
                                              ("rpt" + std::to_string(count + 1) + ".bmp")))
    ++count;
  Result<ReportLayout> load = loadReportLayout(reportTemplatePath(argv[1], paper));
  if (!load.succeeded()) {
    std::fprintf(stderr, "%s\n", load.reason().c_str());
    return 1;
  }
  // The count picks the template's <pictures> layout, and host is empty when no hospital name is
  // given.
  ReportRenderer renderer(std::move(*load), snapshot, count, host);
  const auto exported = exportReport(renderer, ExportFormat::Pdf, argv[4]);
  if (!exported.succeeded()) {
    std::fprintf(stderr, "%s\n", exported.reason().c_str());
    return 1;
  }
  std::printf("Wrote %s (%d report pictures)\n", argv[4], count);
  return 0;
}
