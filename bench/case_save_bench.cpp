// Saving a report with six report images of 256 KiB as one step (staged, flushed, committed
// with the row, moved in), paired with the files replaced one by one and the row written after
// them, which a kill between the two leaves torn.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSaveFile>
#include <filesystem>

#include "temp_files.h"
#include "workstation/core/case_folders.h"
#include "workstation/core/case_save.h"
#include "workstation/core/database.h"
#include "workstation/core/report_images.h"
#include "workstation/core/schema_scripts.h"

using namespace velmora::workstation;
namespace fs = std::filesystem;

namespace {

// Sets up one temporary folder with a report database that holds a single case row, whose case
// folder is caseDir. Both benchmarks save into this same row and folder on every iteration, so
// each save replaces the previous one's images and columns. key falls back to 0 if appendCase
// gives no value.
struct OneCase {
  velmora::platform::test::TempDir folder{fs::temp_directory_path(), "velmora-bench-"};
  Database db;
  std::optional<CaseStore> store;
  QString caseDir;
  qint64 key = 0;

  OneCase() {
    static int argc = 1;
    static char name[] = "case-save-bench";
    static char* argv[] = {name, nullptr};
    // argc and argv are static because QCoreApplication keeps references to them for its whole
    // life, so they must outlive this constructor.
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    const fs::path root = folder.path();
    (void)createDatabaseIfMissing(root / "report.mdb", reportSchemaScript());
    (void)db.open(root / "report.mdb", DbAccess::ReadWrite, nullptr);
    store.emplace(db.handle());
    caseDir = QString::fromStdString((root / "case").string());
    fs::create_directories(root / "case");
    key = store->appendCase(QStringLiteral("1.2.3"), caseDir).valueOr(0);
  }
  // The store is reset before the database is closed because it was built from db.handle().
  ~OneCase() {
    store.reset();
    db.close();
  }
};

// Builds save number n: three columns, with Name varying by n, and kSlotCount images of 256 KiB
// each. Each image is filled with one letter, 'a' + (n + slot) % 26; for n = 1 and slot = 1 that
// is 'c'. Consecutive saves therefore write different bytes.
CaseSave reportOfSave(int n) {
  CaseSave save;
  save.columns = {{QStringLiteral("Name"), QStringLiteral("n%1").arg(n)},
                  {QStringLiteral("Finding"), QString(2000, 'x')},
                  {QStringLiteral("RptFmt"), QStringLiteral("A4p6")}};
  for (int slot = 1; slot <= kSlotCount; ++slot)
    save.images.push_back(QByteArray(256 * 1024, static_cast<char>('a' + (n + slot) % 26)));
  return save;
}

void BM_CaseSaveAsOneStep(benchmark::State& state) {
  OneCase c;
  int n = 0;
  for (auto _ : state)
    if (!saveCase(*c.store, c.key, c.caseDir, reportOfSave(++n)).succeeded())
      state.SkipWithError("save failed");
}

// Each slot file goes through its own QSaveFile, which writes a temporary file and renames it on
// commit. The row is updated only after all six files, in a separate step.
void BM_CaseSaveFileByFile(benchmark::State& state) {
  OneCase c;
  int n = 0;
  for (auto _ : state) {
    const CaseSave save = reportOfSave(++n);
    for (int slot = 1; slot <= kSlotCount; ++slot) {
      QSaveFile file(slotFileName(c.caseDir, slot));
      if (!file.open(QIODevice::WriteOnly)) state.SkipWithError("cannot write");
      // slot counts from 1, but the images vector is indexed from 0.
      file.write(save.images[static_cast<size_t>(slot - 1)]);
      file.commit();
    }
    if (!c.store->updateColumns(c.key, save.columns).succeeded()) state.SkipWithError("row");
  }
}

BENCHMARK(BM_CaseSaveAsOneStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaseSaveFileByFile)->Unit(benchmark::kMillisecond);

}  // namespace
