#include "workstation/core/database.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QSqlQuery>
#include <atomic>
#include <thread>

#include "workstation_fixtures.h"

namespace velmora::workstation::test {
namespace {

using platform::test::writeBytes;

TEST(DatabaseProbe, TellsSqliteFilesFromOthers) {
  velmora::test::qtApp();
  TempDir dir;
  ASSERT_TRUE(createDatabaseIfMissing(dir / "real.mdb", reportSchemaScript()).succeeded());
  writeBytes(dir / "empty.mdb", "");
  writeBytes(dir / "jet.mdb",
             std::string("\x00\x01\x00\x00Standard Jet DB\x00", 20) + std::string(200, 'x'));
  writeBytes(dir / "short.mdb", "SQLite");
  writeBytes(dir / "text.mdb", "hello, this is not a database at all");
  struct Case {
    const char* file;
    bool sqlite;
  } cases[] = {{"real.mdb", true},   {"empty.mdb", false}, {"jet.mdb", false},
               {"short.mdb", false}, {"text.mdb", false},  {"missing.mdb", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(isSqliteFile(dir / c.file), c.sqlite);
    Database db;
    EXPECT_EQ(db.open(dir / c.file, DbAccess::ReadWrite, reportSchemaScript()).succeeded(),
              c.sqlite);
    EXPECT_EQ(db.isOpen(), c.sqlite);
  }
}

TEST(DatabaseProbe, RefusedFileIsLeftUntouched) {
  velmora::test::qtApp();
  TempDir dir;
  const std::string jet =
      std::string("\x00\x01\x00\x00Standard Jet DB\x00", 20) + std::string(100, 'j');
  writeBytes(dir / "report.mdb", jet);
  Database db;
  EXPECT_FALSE(db.open(dir / "report.mdb", DbAccess::ReadWrite, reportSchemaScript()).succeeded());
  EXPECT_EQ(platform::test::readBytes(dir / "report.mdb"), jet);
}

TEST(DatabaseProbe, DamagedFileBehindAGoodHeaderIsRefused) {
  velmora::test::qtApp();
  TempDir dir;
  std::string bytes("SQLite format 3", 16);
  bytes += std::string(4000, '\xff');
  writeBytes(dir / "broken.mdb", bytes);
  QtWarnings warnings;
  Database db;
  const Result<void> opened =
      db.open(dir / "broken.mdb", DbAccess::ReadWrite, reportSchemaScript());
  EXPECT_FALSE(opened.succeeded());
  EXPECT_FALSE(opened.reason().empty());
  EXPECT_EQ(warnings.containing("still in use"), std::vector<std::string>{});
}

TEST(DatabaseCreation, SchemaScriptsMakeTheDesignedTables) {
  velmora::test::qtApp();
  VELMORA_REQUIRE_TOOLS("sqlite3");
  ProgramFolder folder;
  EXPECT_EQ(sqlite3(folder.reportDb(),
                    "select name from sqlite_master where type='table' and name not like 'sqlite%' "
                    "order by name"),
            "pending_image_files\npending_images\nstudy\nstudy_search_stale\nstudy_search_"
            "text\n报告标题\n本科医师\n"
            "检查方法\n检查部位\n送检医师\n送检科室");
  EXPECT_EQ(
      sqlite3(folder.modDb(), "select group_concat(name, ',') from pragma_table_info('常见病变')"),
      "zid,fid,疾病名称,表现,诊断");
  EXPECT_EQ(
      sqlite3(folder.hostDb(), "select group_concat(name, ',') from pragma_table_info('Image')"),
      "ImageKey,SeriesInstanceUID,SOPInstanceUID");
  EXPECT_EQ(
      sqlite3(folder.reportDb(), "select group_concat(name, ',') from pragma_table_info('study')"),
      "StudyKey,StudyUID,Name,CName,PatientID,Age,Sex,StudyID,StudyDate,ReferDoctor,Department,"
      "BodyPart,Method,ReportDate,Finding,Diagnosis,ReportDoctor,ApproveDoctor,ReportFilePath,"
      "ReportTitle,HospitalizedNo,BedNo,Device,MCOINo,RptFmt,Modality");
}

TEST(DatabaseCreation, ExistingFileIsNotReplaced) {
  velmora::test::qtApp();
  TempDir dir;
  writeBytes(dir / "mod.mdb", "not sqlite");
  EXPECT_TRUE(createDatabaseIfMissing(dir / "mod.mdb", templateSchemaScript()).succeeded());
  EXPECT_EQ(platform::test::readBytes(dir / "mod.mdb"), "not sqlite");
  // An empty file is made a database, which then opens.
  writeBytes(dir / "empty.mdb", "");
  EXPECT_TRUE(createDatabaseIfMissing(dir / "empty.mdb", templateSchemaScript()).succeeded());
  Database db;
  EXPECT_TRUE(db.open(dir / "empty.mdb", DbAccess::ReadWrite, nullptr).succeeded());
}

// A database as an earlier version left it: no search texts, no stamp, one case.
void makeOlder(const std::filesystem::path& file) {
  Database old;
  ASSERT_TRUE(old.open(file, DbAccess::ReadWrite, nullptr).succeeded());
  for (const char* sql :
       {"drop trigger study_search_insert", "drop trigger study_search_update",
        "drop trigger study_search_delete", "drop table study_search_text",
        "drop table study_search_stale", "drop table pending_image_files",
        "insert into study (StudyUID, Name) values ('1', 'a')", "pragma user_version = 0"})
    ASSERT_TRUE(QSqlQuery(old.handle()).exec(QString::fromUtf8(sql))) << sql;
}

// Another workstation writing at the moment of the open: the open waits for it and succeeds.
TEST(DatabaseOpen, WaitsForAnotherConnectionThatWrites) {
  velmora::test::qtApp();
  ProgramFolder folder;
  std::atomic<bool> holding = false;
  std::atomic<bool> committed = false;
  std::thread writer([&] {
    Database other;
    bool began = other.open(folder.reportDb(), DbAccess::ReadWrite, nullptr).succeeded();
    QSqlQuery query(other.handle());
    began = began && query.exec("begin immediate") &&
            query.exec("insert into study (StudyUID) values ('written meanwhile')");
    holding = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    committed = began && query.exec("commit");
  });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Database db;
  const Result<void> opened =
      db.open(folder.reportDb(), DbAccess::ReadWrite, reportSchemaScript(), "study");
  writer.join();
  ASSERT_TRUE(opened.succeeded()) << opened.reason();
  EXPECT_TRUE(committed);
  QSqlQuery query(db.handle());
  ASSERT_TRUE(query.exec("select count(*) from study where StudyUID = 'written meanwhile'"));
  ASSERT_TRUE(query.next());
  EXPECT_EQ(query.value(0).toInt(), 1);
}

// A writer that holds its lock past the busy time-out: the open still succeeds (the database is
// busy, not wrong), whether the file is up to date or its schema script has to wait for the lock;
// a write after the writer is done goes through, and the next open brings an older file up to date.
TEST(DatabaseOpen, WriterHoldingPastTheBusyTimeOutLeavesTheDatabaseUsable) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  velmora::test::qtApp();
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older ? "older" : "current");
    ProgramFolder folder;
    {
      Database made;
      ASSERT_TRUE(made.open(folder.reportDb(), DbAccess::ReadWrite, reportSchemaScript(), "study")
                      .succeeded());
    }
    if (older) makeOlder(folder.reportDb());
    QProcess writer;
    writer.start("sqlite3", {QString::fromStdString(folder.reportDb().string())});
    ASSERT_TRUE(writer.waitForStarted());
    writer.write("begin immediate;\nselect 'holding';\n");
    ASSERT_TRUE(writer.waitForReadyRead(5000));
    Database db;
    const Result<void> opened =
        db.open(folder.reportDb(), DbAccess::ReadWrite, reportSchemaScript(), "study");
    writer.write("commit;\n.quit\n");
    writer.closeWriteChannel();
    ASSERT_TRUE(writer.waitForFinished(10000));
    ASSERT_TRUE(opened.succeeded()) << opened.reason();
    QSqlQuery query(db.handle());
    EXPECT_TRUE(query.exec("insert into study (StudyUID) values ('after')"));
    query.finish();
    db.close();
    ASSERT_TRUE(
        db.open(folder.reportDb(), DbAccess::ReadWrite, reportSchemaScript(), "study").succeeded());
    db.close();
    EXPECT_EQ(sqlite3(folder.reportDb(), "pragma user_version"), "1");
    // Every case queued for its search texts: 'after', and the older file's own case.
    EXPECT_EQ(sqlite3(folder.reportDb(), "select count(*) from study_search_stale"),
              older ? "2" : "1");
  }
}

TEST(DatabaseOpen, ReadOnlyConnectionCannotWrite) {
  velmora::test::qtApp();
  ProgramFolder folder;
  Database db;
  ASSERT_TRUE(db.open(folder.hostDb(), DbAccess::ReadOnly, nullptr).succeeded());
  QSqlQuery query(db.handle());
  EXPECT_FALSE(query.exec("insert into Series (SeriesInstanceUID) values ('1')"));
}

// A case database that cannot be written (its rights, a read-only mount, an archive copy) opens to
// be read, whether this version made it or an older installation did (no search texts yet);
// a write reports its failure and the file stays as it was.
TEST(DatabaseOpen, AFileThatCannotBeWrittenOpensToBeRead) {
  velmora::test::qtApp();
  TempDir dir;
  ASSERT_TRUE(createDatabaseIfMissing(dir / "new.mdb", reportSchemaScript()).succeeded());
  ASSERT_TRUE(createDatabaseIfMissing(dir / "old.mdb", reportSchemaScript()).succeeded());
  {
    Database old;
    ASSERT_TRUE(old.open(dir / "old.mdb", DbAccess::ReadWrite, nullptr).succeeded());
    for (const char* sql :
         {"drop trigger study_search_insert", "drop trigger study_search_update",
          "drop trigger study_search_delete", "drop table study_search_text",
          "drop table study_search_stale", "insert into study (StudyUID, Name) values ('1', 'a')"})
      ASSERT_TRUE(QSqlQuery(old.handle()).exec(QString::fromUtf8(sql))) << sql;
  }
  namespace fs = std::filesystem;
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  for (const char* file : {"new.mdb", "old.mdb"})
    fs::permissions(dir / file,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string oldBytes = platform::test::readBytes(dir / "old.mdb");
  // 0: read, write refused; 1: not opened; 2: not read; 3: written; 77: cannot drop root's rights.
  auto attempt = [&](const char* file) {
    if (::access((dir / file).c_str(), W_OK) == 0) return 77;
    Database db;
    if (!db.open(dir / file, DbAccess::ReadWrite, reportSchemaScript()).succeeded()) return 1;
    QSqlQuery query(db.handle());
    if (!query.exec("select count(*) from study") || !query.next()) return 2;
    if (QSqlQuery(db.handle()).exec("insert into study (StudyUID) values ('2')")) return 3;
    return 0;
  };
  for (const char* file : {"new.mdb", "old.mdb"}) {
    SCOPED_TRACE(file);
    int result = 0;
    if (geteuid() != 0) {
      result = attempt(file);
    } else {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(77);
        _exit(attempt(file));
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      result = WEXITSTATUS(status);
    }
    if (result == 77) GTEST_SKIP() << "the file stays writable for this user";
    EXPECT_EQ(result, 0) << "1: not opened, 2: not read, 3: written";
  }
  EXPECT_EQ(platform::test::readBytes(dir / "old.mdb"), oldBytes);
}

// Each kind of file the open meets, and what it leaves: an older file is brought up to date (its
// cases queued for their search texts, the stamp set); a file stamped current that lacks one of
// the script's tables, triggers or indexes gets it again; a newer file keeps its own stamp and
// tables, and gets a missing table of this script without losing its stamp.
TEST(DatabaseSchema, OpenBringsEachFileUpToDateAndKeepsANewerOne) {
  velmora::test::qtApp();
  VELMORA_REQUIRE_TOOLS("sqlite3");
  struct Case {
    const char* name;
    std::vector<const char*> change;
    const char* stamp;
    const char* pendingFiles;
    const char* queued;
    const char* extra;
  } cases[] = {
      {"older", {}, "1", "1", "1", "0"},
      {"stamped but a table dropped", {"drop table pending_image_files"}, "1", "1", "0", "0"},
      {"stamped but a trigger dropped", {"drop trigger study_search_delete"}, "1", "1", "0", "0"},
      {"stamped but an index dropped", {"drop index study_folder"}, "1", "1", "0", "0"},
      {"newer", {"create table later_table (x)", "pragma user_version = 7"}, "7", "1", "0", "1"},
      {"newer, a table dropped",
       {"drop table pending_image_files", "pragma user_version = 7"},
       "7",
       "1",
       "0",
       "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::filesystem::path file = dir / "report.mdb";
    ASSERT_TRUE(createDatabaseIfMissing(file, reportSchemaScript()).succeeded());
    if (std::string(c.name) == "older") makeOlder(file);
    for (const char* sql : c.change) sqlite3(file, sql);
    Database db;
    ASSERT_TRUE(db.open(file, DbAccess::ReadWrite, reportSchemaScript(), "study").succeeded());
    db.close();
    EXPECT_EQ(sqlite3(file, "pragma user_version"), c.stamp);
    EXPECT_EQ(sqlite3(file,
                      "select count(*) from sqlite_master where name = "
                      "'pending_image_files'"),
              c.pendingFiles);
    EXPECT_EQ(sqlite3(file, "select count(*) from study_search_stale"), c.queued);
    EXPECT_EQ(sqlite3(file, "select count(*) from sqlite_master where name = 'later_table'"),
              c.extra);
    EXPECT_EQ(sqlite3(file, "select count(*) from sqlite_master where type = 'trigger'"), "3");
    EXPECT_EQ(sqlite3(file,
                      "select count(*) from sqlite_master where type = 'index' and name in "
                      "('study_uid', 'study_folder')"),
              "2");
  }
}

// While another workstation holds the write lock, a file already up to date opens at once (it is
// only read), an older one waits for the lock and is then brought up to date.
TEST(DatabaseSchema, OnlyAnOlderFileWaitsForAnotherWriter) {
  velmora::test::qtApp();
  VELMORA_REQUIRE_TOOLS("sqlite3");
  struct Case {
    const char* file;
    const char* script;
    const char* mainTable;
    bool older;
    bool opensWhileHeld;
  } cases[] = {
      {"report.mdb", reportSchemaScript(), "study", false, true},
      {"mod.mdb", templateSchemaScript(), "常见病变", false, true},
      {"report.mdb", reportSchemaScript(), "study", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.older ? " older" : " current"));
    TempDir dir;
    const std::filesystem::path file = dir / c.file;
    ASSERT_TRUE(createDatabaseIfMissing(file, c.script).succeeded());
    if (c.older) makeOlder(file);
    std::atomic<bool> holding = false;
    std::atomic<bool> openDone = false;
    std::thread writer([&] {
      Database other;
      QSqlQuery query;
      if (other.open(file, DbAccess::ReadWrite, nullptr).succeeded()) {
        query = QSqlQuery(other.handle());
        query.exec("begin immediate");
      }
      holding = true;
      // Held until the open is done, for 2 s at most (the busy time-out is 5 s).
      for (int i = 0; i < 2000 && !openDone; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      query.exec("commit");
      query.finish();
      holding = false;
    });
    while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Database db;
    const Result<void> opened = db.open(file, DbAccess::ReadWrite, c.script, c.mainTable);
    const bool heldWhenDone = holding;
    openDone = true;
    writer.join();
    ASSERT_TRUE(opened.succeeded()) << opened.reason();
    EXPECT_EQ(heldWhenDone, c.opensWhileHeld);
    db.close();
    EXPECT_EQ(sqlite3(file, "pragma user_version"), "1");
  }
}

// Two workstations starting at once on an older file: both open, the script runs once.
TEST(DatabaseSchema, TwoProcessesOpeningAnOlderFileUpgradeItOnce) {
  velmora::test::qtApp();
  VELMORA_REQUIRE_TOOLS("sqlite3");
  TempDir dir;
  const std::filesystem::path file = dir / "counted.mdb";
  // The script counts its own runs.
  const char* script =
      "CREATE TABLE IF NOT EXISTS runs (n INTEGER);\n"
      "INSERT INTO runs VALUES (1);\n"
      "PRAGMA user_version = 3;\n";
  ASSERT_TRUE(createDatabaseIfMissing(file, "CREATE TABLE main_table (x);\n").succeeded());
  // Both children read the file as older while another process holds the write lock, then
  // queue for the lock once it is let go. (No connection of this process may cross the fork.)
  QProcess holder;
  holder.start("sqlite3", {QString::fromStdString(file.string())});
  ASSERT_TRUE(holder.waitForStarted());
  holder.write("begin immediate;\nselect 'holding';\n");
  ASSERT_TRUE(holder.waitForReadyRead(5000));
  std::vector<pid_t> children;
  for (int i = 0; i < 2; ++i) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int code = 1;
      {
        Database db;
        if (db.open(file, DbAccess::ReadWrite, script, "main_table").succeeded()) code = 0;
      }
      _exit(code);
    }
    children.push_back(child);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  holder.write("commit;\n.quit\n");
  holder.closeWriteChannel();
  ASSERT_TRUE(holder.waitForFinished(10000));
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_EQ(sqlite3(file, "select count(*) from runs"), "1");
  EXPECT_EQ(sqlite3(file, "pragma user_version"), "3");
  // And a later start finds it done.
  Database again;
  ASSERT_TRUE(again.open(file, DbAccess::ReadWrite, script, "main_table").succeeded());
  again.close();
  EXPECT_EQ(sqlite3(file, "select count(*) from runs"), "1");
}

}  // namespace
}  // namespace velmora::workstation::test
