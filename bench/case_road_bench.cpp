// Opening a new case in a case database of 3,000 cases: finding that the study UID has no row,
// checking the new case folder's name against the stored ones and appending the row. Paired with
// the same road on a database without the ReportFilePath index.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlQuery>
#include <filesystem>

#include "temp_files.h"
#include "workstation/core/case_store.h"
#include "workstation/core/database.h"
#include "workstation/core/schema_scripts.h"

using namespace velmora::workstation;
namespace fs = std::filesystem;

namespace {

constexpr int kCases = 3000;

struct CaseDb {
  velmora::platform::test::TempDir folder{fs::temp_directory_path(), "velmora-bench-"};
  fs::path root = folder.path();
  Database db;
  std::optional<CaseStore> store;

  explicit CaseDb(bool folderIndex) {
    static int argc = 1;
    static char name[] = "case-road-bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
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

}  // namespace
