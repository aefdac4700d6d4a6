#include "workstation/core/database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <cstring>
#include <fstream>

namespace velmora::workstation {

namespace {

constexpr char kSqliteHeader[] = "SQLite format 3";  // 16 bytes with its NUL

QString uniqueConnectionName() {
  return QStringLiteral("velmora-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString toQString(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

}  // namespace

Failure sqlFailure(const QSqlError& error) { return failure(error.text().toStdString()); }

bool isSqliteFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  char head[sizeof kSqliteHeader] = {};
  in.read(head, sizeof head);
  return in.gcount() == sizeof head && std::memcmp(head, kSqliteHeader, sizeof head) == 0;
}

namespace {

// The error of the first statement of `script` that fails (all rolled back), or none.
QSqlError scriptError(QSqlDatabase& db, const QString& script) {
  QStringList statements;
  QString current;
  for (const QString& line : script.split('\n')) {
    if (line.trimmed().startsWith(QLatin1String("--"))) continue;
    current += line + '\n';
    if (line.trimmed().endsWith(';')) {
      statements << current;
      current.clear();
    }
  }
  if (!current.trimmed().isEmpty()) statements << current;
  // Immediate: the write lock is taken first, under the busy time-out. A deferred transaction
  // that has read the schema and then writes gets SQLITE_BUSY at once while another connection
  // writes, without waiting.
  QSqlQuery query(db);
  if (!query.exec(QStringLiteral("begin immediate"))) return query.lastError();
  for (const QString& statement : statements) {
    if (!query.exec(statement)) {
      const QSqlError error = query.lastError();
      query.finish();
      QSqlQuery(db).exec(QStringLiteral("rollback"));
      return error;
    }
  }
  query.finish();
  if (!query.exec(QStringLiteral("commit"))) {
    const QSqlError error = query.lastError();
    QSqlQuery(db).exec(QStringLiteral("rollback"));
    return error;
  }
  return {};
}

int sqliteCode(const QSqlError& error) {
  bool ok = false;
  const int code = error.nativeErrorCode().toInt(&ok);
  return ok ? code & 0xff : -1;
}

// SQLite's SQLITE_READONLY (and its extended codes): the file cannot be written.
bool isReadOnlyError(const QSqlError& error) { return sqliteCode(error) == 8; }

// SQLITE_BUSY or SQLITE_LOCKED: another connection held its write lock past the busy time-out.
bool isBusyError(const QSqlError& error) {
  const int code = sqliteCode(error);
  return code == 5 || code == 6;
}

}  // namespace

Result<void> runScript(QSqlDatabase& db, const QString& script) {
  const QSqlError error = scriptError(db, script);
  if (error.type() != QSqlError::NoError) return sqlFailure(error);
  return {};
}

Database::~Database() { close(); }

Result<void> Database::open(const std::filesystem::path& file, DbAccess access,
                            const char* schemaScript, const char* mainTable) {
  close();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return failure("missing: " + file.string());
  if (!isSqliteFile(file)) return failure("not a SQLite database: " + file.string());
  if (name_.isEmpty()) name_ = uniqueConnectionName();
  added_ = true;
  // Every handle of the connection is gone before a failure closes it, so removing it warns
  // of no connection still in use.
  Result<void> connected = connect(file, access, schemaScript, mainTable);
  if (!connected.succeeded()) close();
  return connected;
}

Result<void> Database::connect(const std::filesystem::path& file, DbAccess access,
                               const char* schemaScript, const char* mainTable) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
  db.setDatabaseName(toQString(file));
  if (access == DbAccess::ReadOnly) db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
  if (!db.open()) return sqlFailure(db.lastError());
  {
    // A damaged file passes the header probe; reading the schema finds it out.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("select count(*) from sqlite_master")))
      return sqlFailure(probe.lastError());
    if (mainTable) {
      QSqlQuery tables(db);
      tables.prepare(QStringLiteral(
          "select count(*), sum(name = ? collate nocase) from sqlite_master where type = 'table'"));
      tables.addBindValue(QString::fromUtf8(mainTable));
      if (!tables.exec() || !tables.next()) return sqlFailure(tables.lastError());
      if (tables.value(0).toLongLong() > 0 && tables.value(1).toLongLong() == 0)
        return failure("no table " + std::string(mainTable) + ": " + file.string());
    }
  }
  if (access == DbAccess::ReadWrite && schemaScript && *schemaScript) {
    const QSqlError error = scriptError(db, QString::fromUtf8(schemaScript));
    // A file that cannot be written (its rights, a read-only mount) is opened to be read as it
    // is: nothing can be made in it, and each write reports its own failure. So is a file whose
    // write lock another connection held past the busy time-out: it is busy, not wrong.
    if (error.type() != QSqlError::NoError && !isReadOnlyError(error) && !isBusyError(error))
      return sqlFailure(error);
  }
  return {};
}

void Database::close() {
  if (!added_) return;
  {
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    if (db.isValid()) db.close();
  }
  QSqlDatabase::removeDatabase(name_);
  added_ = false;
}

bool Database::isOpen() const { return added_ && QSqlDatabase::database(name_, false).isOpen(); }

QSqlDatabase Database::handle() const { return QSqlDatabase::database(name_, false); }

Result<void> createDatabaseIfMissing(const std::filesystem::path& file, const char* schemaScript) {
  std::error_code ec;
  // An empty file holds nothing to keep: it is made the database the workstation would refuse.
  const bool empty =
      std::filesystem::is_regular_file(file, ec) && std::filesystem::file_size(file, ec) == 0;
  if (std::filesystem::exists(file, ec) && !empty) return {};
  std::filesystem::create_directories(file.parent_path(), ec);
  const QString name = uniqueConnectionName();
  Result<void> made;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(toQString(file));
    if (!db.open()) {
      made = sqlFailure(db.lastError());
    } else {
      made = runScript(db, QString::fromUtf8(schemaScript));
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(name);
  if (!made.succeeded()) std::filesystem::remove(file, ec);
  return made;
}

}  // namespace velmora::workstation
