// Opening a new case in a case database of 3,000 cases: finding that the study UID has no row,
// checking the new case folder's name against the stored ones and appending the row. Paired with
// the same road on a database without the ReportFilePath index.
// Then the three databases opened as the main window opens them at start (the driver already
// loaded), beside the same opens with scripts that carry no version stamp and so run each time;
// and both once in a new process, as at start, the driver's loading included.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSqlQuery>
#include <filesystem>
#include <string>

#include "temp_files.h"
#include "unstamped_script.h"
#include "workstation/core/case_store.h"
#include "workstation/core/database.h"
#include "workstation/core/schema_scripts.h"

using namespace velmora::workstation;
using velmora::bench::withoutStamp;
namespace fs = std::filesystem;

namespace {

constexpr int kCases = 3000;

void ensureApp() {
  static int argc = 1;
  static char name[] = "case-road-bench";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

struct CaseDb {
  velmora::platform::test::TempDir folder{fs::temp_directory_path(), "velmora-bench-"};
  fs::path root = folder.path();
  Database db;
  std::optional<CaseStore> store;

  explicit CaseDb(bool folderIndex) {
    ensureApp();
    (void)createDatabaseIfMissing(root / "report.mdb", reportSchemaScript());
    (void)db.open(root / "report.mdb", DbAccess::ReadWrite, nullptr);
    QSqlDatabase handle = db.handle();
    handle.transaction();
    QSqlQuery q(handle);
    for (int i = 0; i < kCases; ++i) {
      q.prepare("insert into study (StudyUID, ReportFilePath, Finding) values (?, ?, ?)");
      q.addBindValue(QStringLiteral("1.2.840.%1").arg(i));
      q.addBindValue(QStringLiteral("/opt/velmora/RepImg/2009%1").arg(i, 10, 10, QChar('0')));
      q.addBindValue(QString(2000, 'x'));  // a report's worth of RTF
      q.exec();
    }
    if (!folderIndex) q.exec("drop index study_folder");
    handle.commit();
    store.emplace(handle);
  }
  ~CaseDb() {
    store.reset();
    db.close();
  }
};

void newCases(benchmark::State& state, bool folderIndex) {
  CaseDb cases(folderIndex);
  int n = 0;
  for (auto _ : state) {
    const QString uid = QStringLiteral("D%1").arg(++n);
    const QString folder = QStringLiteral("/opt/velmora/RepImg/new%1").arg(n);
    benchmark::DoNotOptimize(cases.store->findByStudyUid(uid));
    benchmark::DoNotOptimize(cases.store->isCaseFolderUsed(folder));
    benchmark::DoNotOptimize(cases.store->appendCase(uid, folder));
  }
}

void BM_NewCase(benchmark::State& state) { newCases(state, true); }
void BM_NewCaseWithoutFolderIndex(benchmark::State& state) { newCases(state, false); }
BENCHMARK(BM_NewCase)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewCaseWithoutFolderIndex)->Unit(benchmark::kMicrosecond);

// A program folder's three databases as the demo makes them.
struct ProgramDatabases {
  velmora::platform::test::TempDir folder{fs::temp_directory_path(), "velmora-bench-"};
  fs::path mod = folder.path() / "db/mod.mdb";
  fs::path report = folder.path() / "db/report.mdb";
  fs::path host = folder.path() / "db/DICOMdb.mdb";

  ProgramDatabases() {
    ensureApp();
    (void)createDatabaseIfMissing(mod, templateSchemaScript());
    (void)createDatabaseIfMissing(report, reportSchemaScript());
    (void)createDatabaseIfMissing(host, hostSchemaScript());
  }
};

void openThree(benchmark::State& state, const char* modScript, const char* reportScript) {
  ProgramDatabases dbs;
  for (auto _ : state) {
    Database mod, report, host;
    const bool opened =
        mod.open(dbs.mod, DbAccess::ReadWrite, modScript, "常见病变").succeeded() &&
        report.open(dbs.report, DbAccess::ReadWrite, reportScript, "study").succeeded() &&
        host.open(dbs.host, DbAccess::ReadOnly, nullptr).succeeded();
    if (!opened) state.SkipWithError("a database did not open");
  }
}

void BM_OpenProgramDatabases(benchmark::State& state) {
  openThree(state, templateSchemaScript(), reportSchemaScript());
}
void BM_OpenProgramDatabasesRunningTheScripts(benchmark::State& state) {
  const std::string mod = withoutStamp(templateSchemaScript());
  const std::string report = withoutStamp(reportSchemaScript());
  openThree(state, mod.c_str(), report.c_str());
}
BENCHMARK(BM_OpenProgramDatabases)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenProgramDatabasesRunningTheScripts)->Unit(benchmark::kMicrosecond);

// Arg 0: the scripts as shipped; arg 1: without their stamp.
void BM_OpenProgramDatabasesInANewProcess(benchmark::State& state) {
  ProgramDatabases dbs;
  QStringList args{QString::fromStdString(dbs.folder.path().string())};
  if (state.range(0) == 1) args << QStringLiteral("--scripts-run-each-time");
  for (auto _ : state) {
    QProcess child;
    child.start(QStringLiteral(OPEN_PROGRAM_DATABASES), args);
    bool ok = child.waitForFinished(30000) && child.exitCode() == 0;
    const long long ns = child.readAllStandardOutput().trimmed().toLongLong(&ok);
    if (!ok) {
      state.SkipWithError("the databases did not open");
      break;
    }
    state.SetIterationTime(static_cast<double>(ns) / 1e9);
  }
}
BENCHMARK(BM_OpenProgramDatabasesInANewProcess)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
