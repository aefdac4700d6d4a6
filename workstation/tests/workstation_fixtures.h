#pragma once
// Shared fixtures of the workstation tests: one Qt application object per process, a temporary
// program folder with its databases, and a private registry.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "qt_test_app.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "workstation/core/case_folders.h"
#include "workstation/core/database.h"
#include "workstation/core/schema_scripts.h"

namespace velmora::workstation::test {

using platform::test::ScopedEnv;
using platform::test::TempDir;

inline QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// The Qt warnings given while it lives.
class QtWarnings {
 public:
  QtWarnings() : previous_(qInstallMessageHandler(&QtWarnings::record)) { list().clear(); }
  ~QtWarnings() { qInstallMessageHandler(previous_); }
  QtWarnings(const QtWarnings&) = delete;
  QtWarnings& operator=(const QtWarnings&) = delete;
  // The warnings that contain `text`.
  std::vector<std::string> containing(const std::string& text) const {
    std::vector<std::string> out;
    for (const std::string& m : list())
      if (m.find(text) != std::string::npos) out.push_back(m);
    return out;
  }

 private:
  static std::vector<std::string>& list() {
    static std::vector<std::string> messages;
    return messages;
  }
  static void record(QtMsgType, const QMessageLogContext&, const QString& message) {
    list().push_back(message.toStdString());
  }
  QtMessageHandler previous_;
};

// The registry hives of one test live in its own folder.
class PrivateRegistry {
 public:
  explicit PrivateRegistry(const std::filesystem::path& folder)
      : root_("VELMORA_REGISTRY_ROOT", folder.string()),
        hkcu_("VELMORA_REGISTRY_HKCU", nullptr),
        hklm_("VELMORA_REGISTRY_HKLM", nullptr),
        hkcr_("VELMORA_REGISTRY_HKCR", nullptr) {}

 private:
  ScopedEnv root_, hkcu_, hklm_, hkcr_;
};

// Result of a sqlite3 shell query on a database file (the independent peer).
inline std::string sqlite3(const std::filesystem::path& db, const std::string& sql) {
  auto run = velmora::test::runTool("sqlite3 " + velmora::test::quoted(db.string()) + " " +
                                    velmora::test::quoted(sql));
  while (!run.out.empty() && run.out.back() == '\n') run.out.pop_back();
  return run.out;
}

// A program folder: db/report.mdb, db/mod.mdb, db/DICOMdb.mdb from the schema scripts, RepImg/.
struct ProgramFolder {
  TempDir dir;
  QString appPath() const { return qpath(dir.path()) + '/'; }
  std::filesystem::path reportDb() const { return dir / "db/report.mdb"; }
  std::filesystem::path modDb() const { return dir / "db/mod.mdb"; }
  std::filesystem::path hostDb() const { return dir / "db/DICOMdb.mdb"; }

  ProgramFolder() {
    velmora::test::qtApp();
    for (const Result<void>& made : {createDatabaseIfMissing(reportDb(), reportSchemaScript()),
                                     createDatabaseIfMissing(modDb(), templateSchemaScript()),
                                     createDatabaseIfMissing(hostDb(), hostSchemaScript())})
      if (!made.succeeded()) throw std::runtime_error("test database: " + made.reason());
    std::filesystem::create_directories(dir / "RepImg");
  }
};

}  // namespace velmora::workstation::test
