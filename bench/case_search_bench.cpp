// The case search over 100,000 cases for a name and a Chinese word of the findings, beside the
// same statement run straight through SQLite's C API with the same report_text function.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <filesystem>
#include <string>

#include "case_search_query.h"
#include "report_text_function.h"

namespace fs = std::filesystem;
using namespace velmora::workstation::search;

namespace {

constexpr int kCases = 100000;

// {\rtf1 ...} with GBK escapes, as a rich edit stores findings.
std::string rtfOf(const std::string& gbkEscaped) {
  return "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
         "\\'cb\\'ce\\'cc\\'e5;}}\\viewkind4\\uc1"
         "\\pard\\lang2052\\f0\\fs18 " +
         gbkEscaped + "\\par\n}";
}

struct Fixture {
  fs::path file;
  CaseSearchQuery query;

  Fixture() {
    static int argc = 1;
    static char name[] = "case_search_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    file =
        fs::temp_directory_path() / ("velmora-search-bench-" + std::to_string(::getpid()) + ".mdb");
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(
        db,
        "create table study (StudyKey integer primary key autoincrement, StudyUID text, Name text, "
        "CName text, PatientID text, Age text, Sex text, StudyID text, StudyDate text, ReferDoctor "
        "text, "
        "Department text, BodyPart text, Method text, ReportDate text, Finding text, Diagnosis "
        "text, "
        "ReportDoctor text, ApproveDoctor text, ReportFilePath text, ReportTitle text, "
        "HospitalizedNo text, "
        "BedNo text, Device text, MCOINo text, RptFmt text, Modality text);begin;",
        nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into study (StudyUID, Name, Age, Sex, StudyDate, Finding, "
                       "Diagnosis) values (?,?,?,?,?,?,?)",
                       -1, &insert, nullptr);
    // 肺 = \'b7\'ce, 肝 = \'b8\'ce, 结节 = \'bd\'e1\'bd\'da
    const std::string findings[] = {rtfOf("\\'d3\\'d2\\'b7\\'ce\\'bd\\'e1\\'bd\\'da"),
                                    rtfOf("\\'b8\\'ce\\'d4\\'e0 normal"),
                                    rtfOf("\\'d0\\'c4\\'d4\\'e0 par")};
    for (int i = 0; i < kCases; ++i) {
      const std::string uid = "1.2.3." + std::to_string(i),
                        name = "Patient" + std::to_string(i % 5000);
      const std::string age = std::to_string(i % 90) + "岁",
                        date = "2026-" + std::to_string(10 + i % 3) + "-1" + std::to_string(i % 10);
      const std::string& finding = findings[i % 3];
      sqlite3_bind_text(insert, 1, uid.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, age.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 4, i % 2 ? "男" : "女", -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 5, date.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 6, finding.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 7, finding.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    CaseSearchCriteria c;
    c.Name = "Patient42";
    c.Finding = "肺";
    query = buildCaseSearchQuery(c);
  }
  ~Fixture() { fs::remove(file); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_CaseSearchThroughQtSql(benchmark::State& state) {
  Fixture& f = fixture();
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(QString::fromStdString(f.file.string()));
    db.open();
    registerReportTextFunction(db);
    int64_t rows = 0;
    for (auto _ : state) {
      QSqlQuery q(db);
      q.setForwardOnly(true);
      q.prepare(QString::fromStdString(f.query.sql));
      for (const auto& v : f.query.values) q.addBindValue(QString::fromStdString(v));
      q.exec();
      while (q.next()) {
        benchmark::DoNotOptimize(q.value(2));
        ++rows;
      }
    }
    state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
  }
  QSqlDatabase::removeDatabase(QStringLiteral("bench"));
}
BENCHMARK(BM_CaseSearchThroughQtSql)->Unit(benchmark::kMillisecond);

void BM_CaseSearchStraightSqlite(benchmark::State& state) {
  Fixture& f = fixture();
  sqlite3* db = nullptr;
  sqlite3_open(f.file.c_str(), &db);
  registerReportTextFunction(db);
  int64_t rows = 0;
  for (auto _ : state) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, f.query.sql.c_str(), -1, &stmt, nullptr);
    for (size_t i = 0; i < f.query.values.size(); ++i)
      sqlite3_bind_text(stmt, static_cast<int>(i + 1), f.query.values[i].c_str(), -1,
                        SQLITE_TRANSIENT);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(stmt, 2));
      ++rows;
    }
    sqlite3_finalize(stmt);
  }
  state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
  sqlite3_close(db);
}
BENCHMARK(BM_CaseSearchStraightSqlite)->Unit(benchmark::kMillisecond);

}  // namespace
