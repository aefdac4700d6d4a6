/*
 * Tests CaseStore against a report database built by a ProgramFolder and opened with the report
 * schema script in the fixture. Each test builds a CaseStore on that connection, sets up rows or
 * tables with raw SQL where needed, and checks the results both through the store and by reading
 * the file with the sqlite3 helper. The last test rebuilds an older-version file and drives
 * fillSearchTextStep until the queue of stale search texts is empty.
 */
#include "workstation/core/case_store.h"

#include <gtest/gtest.h>

#include <QSqlQuery>

#include "workstation/core/search_text_fill.h"
#include "workstation_fixtures.h"

namespace velmora::workstation::test {
namespace {

class CaseStoreTest : public ::testing::Test {
 protected:
  // Every test needs an open database, so a failed open stops the test here instead of failing
  // later on a closed handle.
  void SetUp() override {
    ASSERT_TRUE(db.open(folder.reportDb(), DbAccess::ReadWrite, reportSchemaScript()).succeeded());
  }
  // Raw SQL on the fixture's own connection, which bypasses the store; a failing statement is
  // reported with its text.
  void exec(const QString& sql) {
    QSqlQuery q(db.handle());
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
  }
  // Members are destroyed in reverse order, so db closes before folder goes.
  ProgramFolder folder;
  Database db;
};

TEST_F(CaseStoreTest, AppendAndFindByStudyUid) {
  CaseStore store(db.handle());
  // A UID without a row is not an error: the lookup succeeds with an empty value.
  const auto none = store.findByStudyUid("1.2.3");
  ASSERT_TRUE(none.succeeded());
  EXPECT_FALSE(*none);
  auto key = store.appendCase("1.2.3", "/x/RepImg/20090423101010");
  ASSERT_TRUE(key.succeeded());
  auto row = store.findByStudyUid("1.2.3").value();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->studyKey, *key);
  EXPECT_EQ(row->ReportFilePath, "/x/RepImg/20090423101010");
  EXPECT_TRUE(row->Name.isEmpty());
  // Matching is on the whole folder name: 20090423101011 differs only in its last digit and does
  // not count.
  EXPECT_TRUE(store.isCaseFolderUsed("/x/RepImg/20090423101010").value());
  EXPECT_FALSE(store.isCaseFolderUsed("/x/RepImg/20090423101011").value());
}

// A folder counts as used by a row naming it from another program folder, with either
// separator, with a separator after it; a longer name ending in the same digits is another.
TEST_F(CaseStoreTest, AFolderIsUsedByARowNamingItAnyWay) {
  // Each stored path, and whether it marks /x/RepImg/20090423101010 as used.
  const struct {
    const char* stored;
    bool used;
  } cases[] = {{"D:\\VelmoraReport\\RepImg\\20090423101010", true},
               {"/y/RepImg/20090423101010/", true},
               {"D:\\RepImg\\20090423101010\\", true},
               {"/x/RepImg/120090423101010", false}};
  CaseStore store(db.handle());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // Emptying the table between cases leaves only this case's row to match.
    QSqlQuery(db.handle()).exec("delete from study");
    ASSERT_TRUE(store.appendCase("1.2.3", c.stored).succeeded());
    EXPECT_EQ(store.isCaseFolderUsed("/x/RepImg/20090423101010").value(), c.used);
  }
}

// A refusal says in Chinese what happened, the database's own text after it: a row that is gone,
// the database held by another connection past the busy time-out, a table that is missing.
TEST_F(CaseStoreTest, RefusalsSayWhatHappenedThenTheDatabasesReason) {
  CaseStore store(db.handle());
  const qint64 key = store.appendCase("1.2.3", "/x/RepImg/20090423101010").value();
  exec("delete from study");
  const ColumnValues name{{QStringLiteral("Name"), QStringLiteral("张三")}};
  // A key whose row is gone gives a refusal with this exact text rather than a success that
  // changed nothing.
  EXPECT_EQ(store.updateColumns(key, name).reason(), "病例记录已被删除");

  const qint64 again = store.appendCase("1.2.3", "/x/RepImg/20090423101010").value();
  // A second named connection with a 50 ms busy time-out, so its write fails quickly instead of
  // waiting out the lock.
  QSqlDatabase quick = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "quick");
  quick.setDatabaseName(QString::fromStdString(folder.reportDb().string()));
  quick.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=50"));
  ASSERT_TRUE(quick.open());
  // The exclusive transaction on the fixture's connection is what blocks the quick connection's
  // write.
  exec("begin exclusive");
  {
    // Scoped so the store on quick is gone before quick is closed and removed.
    CaseStore held(quick);
    const std::string locked = held.updateColumns(again, name).reason();
    EXPECT_EQ(locked.rfind("数据库正被另一程序或工作站占用,请稍后再试 (", 0), 0u) << locked;
    EXPECT_NE(locked.find("database is locked"), std::string::npos) << locked;
  }
  exec("commit");
  quick.close();
  // Qt warns if removeDatabase is called while a QSqlDatabase still refers to the connection, so
  // the handle is cleared first.
  quick = QSqlDatabase();
  QSqlDatabase::removeDatabase("quick");

  // Dropping a lookup table turns the lookup into the general database error, with SQLite's own
  // "no such table" after it.
  exec("drop table \"检查部位\"");
  const std::string missing = store.lookupValues(LookupTable::BodyParts).reason();
  EXPECT_EQ(missing.rfind("数据库操作出错 (", 0), 0u) << missing;
  EXPECT_NE(missing.find("no such table"), std::string::npos) << missing;
}

TEST_F(CaseStoreTest, AppendingAUidThatHasARowMakesNoSecond) {
  // Two workstations that found no row both append: one row, one key for both.
  CaseStore first(db.handle());
  Database other;
  ASSERT_TRUE(other.open(folder.reportDb(), DbAccess::ReadWrite, reportSchemaScript()).succeeded());
  CaseStore second(other.handle());
  const auto a = first.appendCase("4.4", "/RepImg/a");
  const auto b = second.appendCase("4.4", "/RepImg/b");
  ASSERT_TRUE(a.succeeded() && b.succeeded());
  // The second append, on another connection, finds the row the first made: both get one key and
  // the path stays "/RepImg/a".
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(sqlite3(folder.reportDb(), "select ReportFilePath from study where StudyUID='4.4'"),
            "/RepImg/a");
}

TEST_F(CaseStoreTest, ValuesAreBoundNotSpliced) {
  CaseStore store(db.handle());
  // Spliced into SQL this text would match every row and return "/a"; bound, it finds only its own
  // row "/b".
  const QString uid = "1' or '1'='1";
  ASSERT_TRUE(store.appendCase("9.9", "/a").succeeded());
  ASSERT_TRUE(store.appendCase(uid, "/b").succeeded());
  auto row = store.findByStudyUid(uid).value();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->ReportFilePath, "/b");
  ASSERT_TRUE(
      store.updateColumns(row->studyKey, {{"Name", "O'Brien"}, {"cname", "张三"}}).succeeded());
  EXPECT_EQ(sqlite3(folder.reportDb(),
                    "select Name || '|' || CName from study where ReportFilePath='/b'"),
            "O'Brien|张三");
  // Only the "9.9" row keeps a null Name, so the update touched just one row.
  EXPECT_EQ(sqlite3(folder.reportDb(), "select count(*) from study where Name is null"), "1");
}

TEST_F(CaseStoreTest, UnknownColumnWritesNothing) {
  CaseStore store(db.handle());
  auto key = store.appendCase("1", "/a");
  ASSERT_TRUE(key.succeeded());
  // One bad column name refuses the whole update: not even the valid Name is written.
  EXPECT_FALSE(store.updateColumns(*key, {{"Name", "x"}, {"Name = 'y', Age", "1"}}).succeeded());
  EXPECT_EQ(sqlite3(folder.reportDb(), "select count(*) from study where Name is not null"), "0");
}

TEST_F(CaseStoreTest, FirstRowOfADuplicatedUidWins) {
  // The schema lets direct inserts make two rows with one UID; the store returns the first
  // inserted.
  exec("insert into study (StudyUID, ReportFilePath) values ('7', '/first')");
  exec("insert into study (StudyUID, ReportFilePath) values ('7', '/second')");
  CaseStore store(db.handle());
  EXPECT_EQ(store.findByStudyUid("7").value()->ReportFilePath, "/first");
}

TEST_F(CaseStoreTest, LookupListsAndReferringDoctorsOfADepartment) {
  exec("insert into 检查部位 (检查部位) values ('头颅'), ('胸部'), ('头颅')");
  exec("insert into 送检科室 (skid, 送检科室) values (1, '内科'), (2, '外科')");
  exec(
      "insert into 送检医师 (送检医师, skid) values ('王医生', 1), ('李医生', 2), ('赵医生', 0), "
      "('钱医生', 1)");
  CaseStore store(db.handle());
  // The table holds 头颅 twice; uniqueInOrder drops the repeat while keeping the first-seen order.
  EXPECT_EQ(uniqueInOrder(store.lookupValues(LookupTable::BodyParts).value()),
            QStringList({"头颅", "胸部"}));
  EXPECT_TRUE(store.lookupValues(LookupTable::Methods).value().isEmpty());
  struct Case {
    QString department;
    QStringList doctors;
  } cases[] = {{"内科", {"王医生", "钱医生"}},
               {"外科", {"李医生"}},
               {"儿科", {"赵医生"}},
               {"内科' or '1'='1", {"赵医生"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.department.toStdString());
    EXPECT_EQ(store.referringDoctors(store.departmentKey(c.department).value()).value(), c.doctors);
  }
}

// A database of an older version gains the search texts on its first open: every case is
// queued, and the steps fill them a bounded number at a time, each text plain and case folded.
TEST_F(CaseStoreTest, SearchTextsOfAnUpgradeAreFilledInSteps) {
  // Dropping the search tables and triggers makes the file look like an older version's.
  for (const char* sql : {"drop trigger study_search_insert", "drop trigger study_search_update",
                          "drop trigger study_search_delete", "drop table study_search_text",
                          "drop table study_search_stale"})
    exec(QString::fromUtf8(sql));
  exec(
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 449) "
      "insert into study (StudyUID, Finding, Diagnosis) select i, 'Plain ' || i, 'ABC' from n");
  exec(
      "insert into study (StudyUID, Finding, Diagnosis) values "
      "('rtf', '{\\rtf1\\ansi {\\b Liver} NORMAL\\par\\par}', null)");
  exec("insert into study (StudyUID, Finding) values ('blob', cast('Grüße' as blob))");
  // Reopening runs the schema script again, which recreates the search tables and queues every
  // existing case.
  db.close();
  ASSERT_TRUE(db.open(folder.reportDb(), DbAccess::ReadWrite, reportSchemaScript()).succeeded());
  const auto count = [&](const char* sql) {
    QSqlQuery q(db.handle());
    EXPECT_TRUE(q.exec(QString::fromUtf8(sql)) && q.next()) << sql;
    return q.value(0).toInt();
  };
  // 449 numbered cases plus the 'rtf' and 'blob' rows: 451.
  ASSERT_EQ(count("select count(*) from study_search_stale"), 451);
  std::vector<int> steps;
  for (;;) {
    // Each step fills at most 100 texts: 451 gives 100, 100, 100, 100, 51, then 0 ends the loop.
    const Result<int> taken = fillSearchTextStep(db.handle(), 100);
    ASSERT_TRUE(taken.succeeded()) << taken.reason();
    if (*taken == 0) break;
    steps.push_back(*taken);
  }
  EXPECT_EQ(steps, (std::vector<int>{100, 100, 100, 100, 51}));
  EXPECT_EQ(count("select count(*) from study_search_stale"), 0);
  EXPECT_EQ(count("select count(*) from study_search_text"), 451);
  QSqlQuery q(db.handle());
  ASSERT_TRUE(
      q.exec("select t.Finding, t.Diagnosis from study_search_text t join study s "
             "using (StudyKey) where s.StudyUID in ('7', 'rtf', 'blob') order by s.StudyKey"));
  std::vector<QString> rows;
  while (q.next())
    rows.push_back(q.value(0).toString() + "|" +
                   (q.value(1).isNull() ? QStringLiteral("null") : q.value(1).toString()));
  // Texts are lower-cased, the RTF control words are removed leaving "liver normal", the blob is
  // read as text, and a null diagnosis stays null.
  EXPECT_EQ(rows, (std::vector<QString>{"plain 7|abc", "liver normal|null", "grüße|null"}));
  // A case saved later is queued by the trigger and filled by the next step.
  exec("update study set Finding = 'Changed' where StudyUID = '7'");
  // Only the changed case was queued by the update trigger, so one step fills exactly one text.
  EXPECT_EQ(*fillSearchTextStep(db.handle()), 1);
  ASSERT_TRUE(q.exec("select t.Finding from study_search_text t join study s using (StudyKey) "
                     "where s.StudyUID = '7'") &&
              q.next());
  EXPECT_EQ(q.value(0).toString(), "changed");
}

}  // namespace
}  // namespace velmora::workstation::test
