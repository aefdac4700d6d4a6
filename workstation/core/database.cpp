#include "workstation/core/database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::workstation {

namespace {

constexpr char kSqliteHeader[] = "SQLite format 3";  // 16 bytes with its NUL

QString uniqueConnectionName() {
  return QStringLiteral("velmora-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString toQString(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

}  // namespace

bool isSqliteFile(const std::filesystem::path& file) {
  // A plain C stream: constructing an ifstream costs more than reading these 16 bytes.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"),
                                                           &std::fclose);
  if (!in) return false;
  char head[sizeof kSqliteHeader] = {};
  return std::fread(head, 1, sizeof head, in.get()) == sizeof head &&
         std::memcmp(head, kSqliteHeader, sizeof head) == 0;
}

namespace {

// A schema script taken apart: its statements, the objects it makes ("create ... if not exists
// NAME") and the version stamp it sets ("pragma user_version = N;"), when it sets one.
struct SchemaScript {
  std::vector<std::string> statements;
  std::vector<std::string> objects;
  std::optional<int> stamp;
  size_t stampStatement = 0;
};

// SQLite's names compare with their ASCII letters' case folded, other characters as they are.
bool sameName(std::string_view a, std::string_view b) {
  const auto folded = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](char x, char y) { return folded(x) == folded(y); });
}

// The words of a statement, split at blanks and before "(", ";" and "=".
std::vector<std::string_view> words(std::string_view statement) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < statement.size()) {
    while (i < statement.size() && std::isspace(static_cast<unsigned char>(statement[i]))) ++i;
    size_t end = i;
    if (end < statement.size() && statement[end] == '"') {
      end = statement.find('"', end + 1);
      end = end == std::string_view::npos ? statement.size() : end + 1;
    } else {
      while (end < statement.size() && !std::isspace(static_cast<unsigned char>(statement[end])) &&
             statement[end] != '(' && statement[end] != ';' && statement[end] != '=')
        ++end;
      if (end == i && end < statement.size()) ++end;  // "(", ";" or "=" alone
    }
    if (end > i) out.push_back(statement.substr(i, end - i));
    i = end;
  }
  return out;
}

SchemaScript parseScript(std::string_view script) {
  SchemaScript parsed;
  std::string current;
  const auto trimmed = [](std::string_view line) {
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())))
      line.remove_prefix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
      line.remove_suffix(1);
    return line;
  };
  while (!script.empty()) {
    const size_t eol = script.find('\n');
    const std::string_view line = script.substr(0, eol);
    script.remove_prefix(eol == std::string_view::npos ? script.size() : eol + 1);
    if (trimmed(line).starts_with("--")) continue;
    current.append(line).push_back('\n');
    if (trimmed(line).ends_with(';')) parsed.statements.push_back(std::exchange(current, {}));
  }
  if (!trimmed(current).empty()) parsed.statements.push_back(current);
  for (size_t i = 0; i < parsed.statements.size(); ++i) {
    const std::vector<std::string_view> w = words(parsed.statements[i]);
    const auto is = [&](size_t at, std::string_view word) {
      return at < w.size() && sameName(w[at], word);
    };
    if (is(0, "create") && (is(1, "table") || is(1, "index") || is(1, "trigger")) && is(2, "if") &&
        is(3, "not") && is(4, "exists") && w.size() > 5) {
      std::string_view name = w[5];
      if (name.size() >= 2 && name.front() == '"') name = name.substr(1, name.size() - 2);
      parsed.objects.emplace_back(name);
    } else if (is(0, "pragma") && is(1, "user_version") && is(2, "=") && w.size() > 3) {
      int stamp = 0;
      const auto [end, ec] = std::from_chars(w[3].data(), w[3].data() + w[3].size(), stamp);
      if (ec == std::errc() && end == w[3].data() + w[3].size()) {
        parsed.stamp = stamp;
        parsed.stampStatement = i;
      }
    }
  }
  return parsed;
}

// What one read of sqlite_master tells about a database, all in one statement. Reading the
// schema also finds out a damaged file that passes the header probe.
struct SchemaState {
  qint64 tables = 0;
  bool hasMainTable = false;
  int stamp = 0;
  size_t objectsPresent = 0;
};

QSqlError readSchemaState(QSqlDatabase& db, const char* mainTable,
                          const std::vector<std::string>& objects, SchemaState& state) {
  QSqlQuery query(db);
  query.setForwardOnly(true);
  if (!query.exec(QStringLiteral("select type, name from sqlite_master union all "
                                 "select null, user_version from pragma_user_version")))
    return query.lastError();
  state = {};
  std::vector<bool> found(objects.size());
  while (query.next()) {
    if (query.isNull(0)) {
      state.stamp = query.value(1).toInt();
      continue;
    }
    const std::string name = query.value(1).toString().toStdString();
    const bool table = query.value(0).toString() == QLatin1String("table");
    state.tables += table;
    if (table && mainTable && sameName(name, mainTable)) state.hasMainTable = true;
    for (size_t i = 0; i < objects.size(); ++i)
      if (!found[i] && sameName(name, objects[i])) found[i] = true;
  }
  if (query.lastError().type() != QSqlError::NoError) return query.lastError();
  state.objectsPresent = static_cast<size_t>(std::count(found.begin(), found.end(), true));
  return {};
}

// True when the file holds everything the script makes and carries its stamp (or a later one).
// A script without a stamp is never taken as done.
bool schemaIsCurrent(const SchemaScript& script, const SchemaState& state) {
  return script.stamp && state.stamp >= *script.stamp &&
         state.objectsPresent == script.objects.size();
}

QSqlError rollbackWith(QSqlQuery& query, QSqlDatabase& db, const QSqlError& error) {
  query.finish();
  QSqlQuery(db).exec(QStringLiteral("rollback"));
  return error;
}

// Runs the script in one transaction; the error of the first statement that fails (all rolled
// back), or none. With `onlyWhenStale`, the file is read again inside the transaction and left
// as it is when another connection has brought it up to date meanwhile; a later stamp is kept.
QSqlError scriptError(QSqlDatabase& db, const SchemaScript& script, bool onlyWhenStale) {
  // Immediate: the write lock is taken first, under the busy time-out. A deferred transaction
  // that has read the schema and then writes gets SQLITE_BUSY at once while another connection
  // writes, without waiting.
  QSqlQuery query(db);
  if (!query.exec(QStringLiteral("begin immediate"))) return query.lastError();
  bool keepStamp = false;
  if (onlyWhenStale) {
    SchemaState state;
    const QSqlError error = readSchemaState(db, nullptr, script.objects, state);
    if (error.type() != QSqlError::NoError) return rollbackWith(query, db, error);
    if (schemaIsCurrent(script, state)) {
      query.exec(QStringLiteral("rollback"));
      return {};
    }
    keepStamp = script.stamp && state.stamp > *script.stamp;
  }
  for (size_t i = 0; i < script.statements.size(); ++i) {
    if (keepStamp && i == script.stampStatement) continue;
    if (!query.exec(QString::fromStdString(script.statements[i])))
      return rollbackWith(query, db, query.lastError());
  }
  query.finish();
  if (!query.exec(QStringLiteral("commit"))) return rollbackWith(query, db, query.lastError());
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

Failure sqlFailure(const QSqlError& error) {
  const std::string reason = error.text().toStdString();
  if (isBusyError(error))
    return failure("数据库正被另一程序或工作站占用,请稍后再试 (" + reason + ")");
  if (isReadOnlyError(error)) return failure("数据库文件不可写 (" + reason + ")");
  return failure("数据库操作出错 (" + reason + ")");
}

Result<void> runScript(QSqlDatabase& db, const QString& script) {
  const QSqlError error = scriptError(db, parseScript(script.toStdString()), false);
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
  const bool runsScript = access == DbAccess::ReadWrite && schemaScript && *schemaScript;
  const SchemaScript script = runsScript ? parseScript(schemaScript) : SchemaScript{};
  SchemaState state;
  if (const QSqlError error = readSchemaState(db, mainTable, script.objects, state);
      error.type() != QSqlError::NoError)
    return sqlFailure(error);
  if (mainTable && state.tables > 0 && !state.hasMainTable)
    return failure("no table " + std::string(mainTable) + ": " + file.string());
  // A file the script has already brought up to date is only read: no write lock on every start.
  if (runsScript && !schemaIsCurrent(script, state)) {
    const QSqlError error = scriptError(db, script, true);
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
