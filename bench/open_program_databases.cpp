// Opens a program folder's three databases as the main window does at start, once, in a new
// process (the SQL driver not loaded yet), and prints how long that took in nanoseconds.
//   open_program_databases FOLDER [--scripts-run-each-time]
// With --scripts-run-each-time the schema scripts carry no version stamp, so they run.
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "unstamped_script.h"
#include "workstation/core/database.h"
#include "workstation/core/schema_scripts.h"

using namespace velmora::workstation;
using velmora::bench::withoutStamp;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  QCoreApplication app(argc, argv);
  const std::filesystem::path db = std::filesystem::path(argv[1]) / "db";
  const bool eachTime = argc > 2 && std::strcmp(argv[2], "--scripts-run-each-time") == 0;
  const std::string mod = eachTime ? withoutStamp(templateSchemaScript()) : templateSchemaScript();
  const std::string report = eachTime ? withoutStamp(reportSchemaScript()) : reportSchemaScript();
  const auto started = std::chrono::steady_clock::now();
  Database modDb, reportDb, hostDb;
  const bool opened =
      modDb.open(db / "mod.mdb", DbAccess::ReadWrite, mod.c_str(), "常见病变").succeeded() &&
      reportDb.open(db / "report.mdb", DbAccess::ReadWrite, report.c_str(), "study").succeeded() &&
      hostDb.open(db / "DICOMdb.mdb", DbAccess::ReadOnly, nullptr).succeeded();
  const auto took = std::chrono::steady_clock::now() - started;
  if (!opened) return 1;
  std::printf("%lld\n", static_cast<long long>(
                            std::chrono::duration_cast<std::chrono::nanoseconds>(took).count()));
  return 0;
}
