#include "workstation/core/database.h"

#include <gtest/gtest.h>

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
            "pending_images\nstudy\n报告标题\n本科医师\n检查方法\n检查部位\n送检医师\n送检科室");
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

TEST(DatabaseOpen, ReadOnlyConnectionCannotWrite) {
  velmora::test::qtApp();
  ProgramFolder folder;
  Database db;
  ASSERT_TRUE(db.open(folder.hostDb(), DbAccess::ReadOnly, nullptr).succeeded());
  QSqlQuery query(db.handle());
  EXPECT_FALSE(query.exec("insert into Series (SeriesInstanceUID) values ('1')"));
}

}  // namespace
}  // namespace velmora::workstation::test
