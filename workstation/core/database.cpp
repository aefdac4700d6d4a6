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

bool isSqliteFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  char head[sizeof kSqliteHeader] = {};
  in.read(head, sizeof head);
  return in.gcount() == sizeof head && std::memcmp(head, kSqliteHeader, sizeof head) == 0;
}

bool runScript(QSqlDatabase& db, const QString& script, QString* error) {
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
  if (!db.transaction()) {
    if (error) *error = db.lastError().text();
    return false;
  }
  for (const QString& statement : statements) {
    QSqlQuery query(db);
    if (!query.exec(statement)) {
      if (error) *error = query.lastError().text();
      db.rollback();
      return false;
    }
  }
  return db.commit();
}

Database::~Database() { close(); }

bool Database::open(const std::filesystem::path& file, DbAccess access, const char* schemaScript) {
  close();
  error_.clear();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    error_ = QStringLiteral("missing: ") + toQString(file);
    return false;
  }
  if (!isSqliteFile(file)) {
    error_ = QStringLiteral("not a SQLite database: ") + toQString(file);
    return false;
  }
  if (name_.isEmpty()) name_ = uniqueConnectionName();
  added_ = true;
  // Every handle of the connection is gone before a failure closes it, so removing it warns
  // of no connection still in use.
  if (!connect(file, access, schemaScript)) {
    close();
    return false;
  }
  return true;
}

bool Database::connect(const std::filesystem::path& file, DbAccess access,
                       const char* schemaScript) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
  db.setDatabaseName(toQString(file));
  if (access == DbAccess::ReadOnly) db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
  if (!db.open()) {
    error_ = db.lastError().text();
    return false;
  }
  {
    // A damaged file passes the header probe; reading the schema finds it out.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("select count(*) from sqlite_master"))) {
      error_ = probe.lastError().text();
      return false;
    }
  }
  if (access == DbAccess::ReadWrite && schemaScript && *schemaScript)
    return runScript(db, QString::fromUtf8(schemaScript), &error_);
  return true;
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

bool createDatabaseIfMissing(const std::filesystem::path& file, const char* schemaScript,
                             QString* error) {
  std::error_code ec;
  // An empty file holds nothing to keep: it is made the database the workstation would refuse.
  const bool empty =
      std::filesystem::is_regular_file(file, ec) && std::filesystem::file_size(file, ec) == 0;
  if (std::filesystem::exists(file, ec) && !empty) return true;
  std::filesystem::create_directories(file.parent_path(), ec);
  const QString name = uniqueConnectionName();
  bool ok = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(toQString(file));
    if (!db.open()) {
      if (error) *error = db.lastError().text();
    } else {
      ok = runScript(db, QString::fromUtf8(schemaScript), error);
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(name);
  if (!ok) std::filesystem::remove(file, ec);
  return ok;
}

}  // namespace velmora::workstation
