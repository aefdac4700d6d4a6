#pragma once
// SQLite databases through Qt SQL under the file names the workstation has always used
// (db/report.mdb, db/mod.mdb, the host's DICOMdb.mdb). A file is probed before it is opened:
// anything that is not a SQLite database (a Jet file, say) is refused, never opened blindly.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <filesystem>

#include "workstation/core/result.h"

namespace velmora::workstation {

// The failure of a Qt SQL error: what happened, in Chinese, and the database's own text after it
// in brackets.
Failure sqlFailure(const QSqlError& error);

enum class DbAccess { ReadWrite, ReadOnly };

// True for a file that starts with the SQLite header. An empty file is none: SQLite would
// silently make it a new empty database.
bool isSqliteFile(const std::filesystem::path& file);

// Runs a script of ";"-terminated statements (comments "--" allowed) in one transaction.
// Fails, with nothing changed, when one statement fails.
Result<void> runScript(QSqlDatabase& db, const QString& script);

// One named connection to one database file; removed from Qt's list when it goes.
class Database {
 public:
  Database() = default;
  explicit Database(QString connectionName) : name_(std::move(connectionName)) {}
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Closes what was open, then opens `file` when it exists and is a SQLite database (never an
  // empty file). With `mainTable`, a database that has tables but not that one is another
  // kind of database and is refused untouched. The schema script (may be empty) makes sure the
  // tables are there; it is not run read-only. A script that sets a version stamp
  // ("pragma user_version = N;") is not run on a file that carries that stamp or a later one and
  // holds every object the script makes: such a file is only read, never locked for writing.
  // Otherwise the script runs under the write lock, once the file, read again under that lock,
  // still needs it; a later stamp is kept.
  Result<void> open(const std::filesystem::path& file, DbAccess access, const char* schemaScript,
                    const char* mainTable = nullptr);
  void close();
  bool isOpen() const;

  QSqlDatabase handle() const;
  const QString& connectionName() const { return name_; }

 private:
  Result<void> connect(const std::filesystem::path& file, DbAccess access, const char* schemaScript,
                       const char* mainTable);
  QString name_;
  bool added_ = false;
};

// Creates `file` (and its folder) from the schema script when it does not exist yet or is empty.
// Fails when it cannot be created; any other existing file is left untouched.
Result<void> createDatabaseIfMissing(const std::filesystem::path& file, const char* schemaScript);

}  // namespace velmora::workstation
