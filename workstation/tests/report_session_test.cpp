// The case road without widgets: opening, saving and loading a report against a real case
// database and case folder, with bad input (unwritable and unreadable files, no open case,
// copied program folders, unreadable dates).
#include "workstation/core/report_session.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <map>

#include "recording_message_sink.h"
#include "rtf_cases.h"
#include "workstation/core/rtf_text.h"
#include "workstation_fixtures.h"

namespace velmora::workstation::test {
namespace {

using platform::test::readBytes;
using platform::test::writeBytes;

// The window as the session sees it: fields in a map, pictures holding bitmap bytes.
class FakeView : public ReportView {
 public:
  QString field(ReportField field) const override {
    const auto at = fields.find(field);
    return at == fields.end() ? QString() : at->second;
  }
  void setField(ReportField field, const QString& value) override { fields[field] = value; }
  int textPointSize() const override { return 12; }
  bool hasSlotPicture(int slot) const override {
    return !pictures[static_cast<size_t>(slot - 1)].isEmpty();
  }
  QByteArray slotBitmap(int slot) const override { return pictures[static_cast<size_t>(slot - 1)]; }
  bool setSlotPicture(int slot, const QByteArray& bytes) override {
    if (!bytes.startsWith("BM")) return false;
    pictures[static_cast<size_t>(slot - 1)] = bytes;
    return true;
  }
  void clearSlot(int slot) override { pictures[static_cast<size_t>(slot - 1)].clear(); }

  std::map<ReportField, QString> fields;
  std::array<QByteArray, kSlotCount> pictures;
};

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() : guard_(sink) {
    EXPECT_TRUE(db.open(folder.reportDb(), DbAccess::ReadWrite, reportSchemaScript()).succeeded());
    store.emplace(db.handle());
    writeHandOver("PatientID=P1\r\nPatientName=first\r\nStudyUID=5.5\r\nModality=MR\r\n");
  }
  void writeHandOver(const std::string& body) {
    writeBytes(folder.dir / "config.ini", "[config]\r\n" + body);
  }
  ReportSession& open() {
    session = std::make_unique<ReportSession>(folder.appPath(), settings, view);
    session->setCaseStore(&*store);
    session->readHandOver();
    session->openCase(true);
    return *session;
  }
  std::filesystem::path caseFile(const std::string& name) const {
    return session->caseDir().toStdString() + "/" + name;
  }
  std::string row(const std::string& columns) const {
    return sqlite3(folder.reportDb(), "select " + columns + " from study");
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& m : sink.messages()) out.push_back(m.text);
    return out;
  }
  // The case folder's files, by name.
  std::vector<std::string> caseFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(session->caseDir().toStdString()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A first report with pictures 1 and 2 saved: RptFmt A4p2, name "first".
  void saveFirstReport() {
    open();
    view.pictures[0] = "BM-one";
    view.pictures[1] = "BM-two";
    ASSERT_TRUE(session->save());
    ASSERT_EQ(row("Name || '|' || RptFmt"), "first|A4p2");
    sink.clear();
  }

  ProgramFolder folder;
  Database db;
  std::optional<CaseStore> store;
  WorkstationSettings settings;
  FakeView view;
  platform::RecordingMessageSink sink;
  platform::ScopedMessageSink guard_;
  std::unique_ptr<ReportSession> session;
};

TEST_F(SessionTest, SlotFileThatCannotBeWrittenFailsTheSaveAndChangesNothing) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  saveFirstReport();
  // rpt2.bmp cannot be replaced (a folder stands in its place, which not even root can overwrite).
  std::filesystem::remove(caseFile("rpt2.bmp"));
  std::filesystem::create_directory(caseFile("rpt2.bmp"));
  view.fields[ReportField::Name] = "second";
  view.pictures[0] = "BM-new-one";
  view.pictures[2] = "BM-three";
  EXPECT_FALSE(session->save());
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_NE(messages()[0].find("rpt2.bmp 无法写入病例文件夹,报告未保存!"), std::string::npos)
      << messages()[0];
  EXPECT_EQ(row("Name || '|' || RptFmt"), "first|A4p2");
  EXPECT_EQ(readBytes(caseFile("rpt1.bmp")), "BM-one");  // no file was replaced
  EXPECT_EQ(caseFiles(),
            (std::vector<std::string>{"rpt1.bmp", "rpt2.bmp"}));  // no scratch files left
  EXPECT_EQ(view.pictures[0], "BM-new-one");                      // the pictures keep what they had
}

TEST_F(SessionTest, ReadOnlyCaseFolderAsAUserWithoutWriteRights) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  saveFirstReport();
  const QString caseDir = session->caseDir();
  // The user without rights must reach the program folder and write the database.
  namespace fs = std::filesystem;
  const auto readable = fs::perms::others_read | fs::perms::others_exec | fs::perms::group_read |
                        fs::perms::group_exec;
  fs::permissions(folder.dir.path(), readable, fs::perm_options::add);
  fs::permissions(folder.dir / "RepImg", readable, fs::perm_options::add);
  fs::permissions(folder.dir / "config.ini", fs::perms::others_read, fs::perm_options::add);
  fs::permissions(folder.dir / "db", fs::perms::all);
  fs::permissions(folder.reportDb(), fs::perms::all);
  fs::permissions(caseDir.toStdString(), fs::perms::owner_all | readable);
  session.reset();
  store.reset();
  db.close();
  const auto attempt = [&]() -> int {
    Database own;
    if (!own.open(folder.reportDb(), DbAccess::ReadWrite, reportSchemaScript()).succeeded())
      return 78;
    CaseStore ownStore(own.handle());
    FakeView ownView;
    platform::RecordingMessageSink ownSink;
    platform::ScopedMessageSink ownGuard(ownSink);
    ReportSession s(folder.appPath(), settings, ownView);
    s.setCaseStore(&ownStore);
    s.readHandOver();
    s.openCase(true);
    ownView.fields[ReportField::Name] = "second";
    ownView.pictures[2] = "BM-three";
    if (s.save()) return 1;
    if (ownSink.messages().size() != 1 ||
        ownSink.messages()[0].text.find("无法写入") == std::string::npos)
      return 2;
    return 0;
  };
  int result = 0;
  if (geteuid() != 0) {
    std::filesystem::permissions(caseDir.toStdString(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    result = attempt();
    std::filesystem::permissions(caseDir.toStdString(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  } else {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0 || geteuid() == 0) _exit(77);
      _exit(attempt());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    result = WEXITSTATUS(status);
    if (result == 77) GTEST_SKIP() << "running as root and cannot drop rights to the user nobody";
    if (result == 78) GTEST_SKIP() << "the user nobody cannot reach the temporary folder";
  }
  EXPECT_EQ(result, 0) << "78: database not opened, 1: save reported success, 2: not one message";
  EXPECT_EQ(row("Name || '|' || RptFmt"), "first|A4p2");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(caseDir.toStdString()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"rpt1.bmp", "rpt2.bmp"}));
}

TEST_F(SessionTest, UnreadableReportImageIsNamedAndNeverDeleted) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  saveFirstReport();
  writeBytes(caseFile("rpt2.bmp"), "damaged");
  view = FakeView{};
  open();
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_NE(messages()[0].find("rpt2.bmp"), std::string::npos) << messages()[0];
  EXPECT_EQ(view.pictures[0], "BM-one");
  EXPECT_TRUE(view.pictures[1].isEmpty());
  // Filling the slot would overwrite the file: refused, the file kept.
  view.pictures[1] = "BM-other";
  EXPECT_FALSE(session->SaveSlotImage(2));
  view.pictures[1].clear();
  sink.clear();
  // A save with one image would delete rpt2.bmp: the row is saved, the images and RptFmt kept.
  view.fields[ReportField::Name] = "second";
  EXPECT_FALSE(session->save());
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_NE(messages()[0].find("rpt2.bmp"), std::string::npos);
  EXPECT_EQ(readBytes(caseFile("rpt2.bmp")), "damaged");
  EXPECT_EQ(row("Name || '|' || RptFmt"), "second|A4p2");
  // Once the file is gone the pictures save again.
  std::filesystem::remove(caseFile("rpt2.bmp"));
  sink.clear();
  EXPECT_TRUE(session->save());
  EXPECT_EQ(row("RptFmt"), "A4p1");
  EXPECT_TRUE(messages().empty());
}

TEST_F(SessionTest, NewCaseWithAnUnwritableHandOverIsNotBegun) {
  open();
  sink.clear();
  const std::filesystem::path handOver = folder.dir / "config.ini";
  std::filesystem::remove(handOver);
  std::filesystem::create_directory(handOver);  // neither read nor replaced
  const QString nameBefore = view.fields[ReportField::Name];
  EXPECT_FALSE(session->beginNewCase());
  EXPECT_EQ(messages(),
            std::vector<std::string>{"无法写入交接文件 " + handOver.string() + ",新病例未建立!"});
  EXPECT_EQ(view.fields[ReportField::Name], nameBefore);
}

TEST_F(SessionTest, SaveWithoutAnOpenCaseSaysNothingWasSaved) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  const std::string expected = "当前没有打开的病例,报告未保存!";
  writeHandOver("PatientName=x\r\n");  // no study UID
  open();
  view.fields[ReportField::Finding] = "所见";
  EXPECT_FALSE(session->save());
  EXPECT_EQ(messages(), std::vector<std::string>{expected});
  // A study UID, but the case database is not connected.
  writeHandOver("StudyUID=9.9\r\n");
  open();
  session->setCaseStore(nullptr);
  sink.clear();
  EXPECT_FALSE(session->save());
  EXPECT_EQ(messages(), std::vector<std::string>{expected});
  EXPECT_EQ(row("count(*)"), "1");  // only the row the open made
  EXPECT_EQ(row("ifnull(Finding, '')"), "");
  // The database refuses the new case's row.
  sqlite3(folder.reportDb(),
          "create trigger refuse before insert on study begin select raise(abort, 'refused'); end");
  writeHandOver("StudyUID=7.7\r\n");
  sink.clear();
  open();
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].rfind("病例记录无法建立: ", 0), 0u) << messages()[0];
  sink.clear();
  EXPECT_FALSE(session->save());
  EXPECT_EQ(messages().back(), expected);
}

TEST_F(SessionTest, CaseFolderOfACopiedProgramFolderIsThisOnesOwn) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  TempDir original;
  std::filesystem::create_directories(original / "RepImg" / "20090423101010");
  std::filesystem::create_directories(folder.dir / "RepImg" / "20090423101010");
  sqlite3(folder.reportDb(), "insert into study (StudyUID, ReportFilePath) values ('5.5', '" +
                                 (original / "RepImg" / "20090423101010").string() + "')");
  open();
  EXPECT_EQ(session->caseDir(), qpath(folder.dir / "RepImg" / "20090423101010"));
  view.pictures[0] = "BM-one";
  EXPECT_TRUE(session->save());
  EXPECT_TRUE(std::filesystem::exists(folder.dir / "RepImg" / "20090423101010" / "rpt1.bmp"));
  EXPECT_TRUE(std::filesystem::is_empty(original / "RepImg" / "20090423101010"));
}

TEST(CaseFolders, StoredPathsResolveToThisProgramFolder) {
  velmora::test::qtApp();
  TempDir app;
  std::filesystem::create_directories(app / "RepImg" / "20090423101010");
  const QString ours = qpath(app / "RepImg" / "20090423101010");
  const QString appPath = qpath(app.path()) + '/';
  struct Case {
    QString stored, resolved;
  } cases[] = {
      {"/old/install/RepImg/20090423101010", ours},
      {"D:\\Velmora\\RepImg\\20090423101010\\", ours},
      {"/old/install/repimg/20090423101010", ours},
      {"/old/install/RepImg/20090423101011", "/old/install/RepImg/20090423101011"},  // not here
      {"/old/install/Other/20090423101010", "/old/install/Other/20090423101010"},
      {"/old/install/RepImg/..", "/old/install/RepImg/.."},  // never the program folder itself
      {"/old/install/RepImg/.", "/old/install/RepImg/."},
      {ours, ours},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(resolveCaseFolder(c.stored, appPath), c.resolved) << c.stored.toStdString();
}

TEST_F(SessionTest, HandOverDateThatCannotBeReadIsNamed) {
  writeHandOver("StudyUID=5.5\r\nStudyDate=2009-13-45\r\n");
  view.fields[ReportField::StudyDate] = "2001-02-03";
  open();
  EXPECT_EQ(messages(),
            std::vector<std::string>{"交接文件中的检查日期无法识别: 2009-13-45,请核对检查日期!"});
  EXPECT_EQ(view.fields[ReportField::StudyDate], "2001-02-03");
  sink.clear();
  writeHandOver("StudyUID=5.5\r\nStudyDate=20090423\r\n");
  open();
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(view.fields[ReportField::StudyDate], "2009-04-23");
}

TEST_F(SessionTest, FieldTableDrivesOpenLoadNewCaseAndReopen) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  writeHandOver("PatientID=P1\r\nPatientName=first\r\nSex=F\r\nStudyUID=5.5\r\nModality= CT \r\n");
  open();
  EXPECT_EQ(view.fields[ReportField::Sex], "女");
  EXPECT_EQ(view.fields[ReportField::MCOINo], "P1");
  EXPECT_EQ(view.fields[ReportField::StudyID], "P1");
  EXPECT_EQ(view.fields[ReportField::ReportTitle], "CT检查报告单");
  view.fields[ReportField::Age] = "45";
  view.fields[ReportField::Department] = "内科";
  view.fields[ReportField::Finding] = "所见";
  ASSERT_TRUE(session->save());
  EXPECT_EQ(row("Name||'|'||Sex||'|'||Age||'|'||Department||'|'||PatientID||'|'||Modality||'|'||"
                "StudyUID"),
            "first|女|45|内科|P1|CT|5.5");

  session->ClearPatientFields();
  EXPECT_EQ(view.fields[ReportField::Age], "0");
  EXPECT_EQ(view.fields[ReportField::Sex], "男");
  EXPECT_EQ(view.fields[ReportField::Department], "");
  EXPECT_EQ(view.fields[ReportField::Finding], "所见");  // the texts stay for a new case
  EXPECT_EQ(view.fields[ReportField::ReportTitle], "CT检查报告单");

  session->clearForReopen();
  for (const auto& [field, value] : view.fields) {
    if (field != ReportField::StudyDate) {
      EXPECT_EQ(value, "") << static_cast<int>(field);
    }
  }
  EXPECT_TRUE(session->LoadReport("5.5"));
  EXPECT_EQ(view.fields[ReportField::Age], "45");
  EXPECT_EQ(view.fields[ReportField::Finding], "所见");
  EXPECT_EQ(view.fields[ReportField::PatientIdLabel], "");  // never loaded from the row
}

// Opening and saving a case keeps each stored report text as it was, whatever its producer;
// a text the physician changed is written anew.
TEST_F(SessionTest, ReportTextsLeftAsTheyWereAreSavedAsStored) {
  open();
  const auto stored = [&](const char* column) {
    const auto found = store->findByStudyUid("5.5").valueOr(std::nullopt);
    const QString* value = found ? found->value(QString::fromLatin1(column)) : nullptr;
    return value ? value->toStdString() : std::string("(none)");
  };
  for (const auto& c : producerRtfCases()) {
    SCOPED_TRACE(c.what);
    const std::string diagnosis = "{\\rtf1\\ansi\\ansicpg936 \\'81@\\par}";
    ASSERT_TRUE(
        store
            ->updateColumns(session->caseKey(), {{"Finding", QString::fromStdString(c.rtf)},
                                                 {"Diagnosis", QString::fromStdString(diagnosis)}})
            .succeeded());
    open();
    EXPECT_EQ(view.fields[ReportField::Finding].toStdString(), c.plain);
    EXPECT_EQ(view.fields[ReportField::Diagnosis].toStdString(), "丂");
    ASSERT_TRUE(session->save());
    EXPECT_EQ(stored("Finding"), c.rtf);
    EXPECT_EQ(stored("Diagnosis"), diagnosis);

    view.fields[ReportField::Finding] += "。";
    ASSERT_TRUE(session->save());
    EXPECT_NE(stored("Finding"), c.rtf);
    EXPECT_EQ(readRtf(stored("Finding")).plainText().toStdString(), c.plain + "。");
    EXPECT_EQ(stored("Diagnosis"), diagnosis);
  }
  EXPECT_TRUE(messages().empty());
}

TEST(CaseDatabase, CaseFolderLookupUsesAnIndex) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  ProgramFolder folder;
  Database db;
  ASSERT_TRUE(db.open(folder.reportDb(), DbAccess::ReadWrite, reportSchemaScript()).succeeded());
  const std::string plan =
      sqlite3(folder.reportDb(),
              "explain query plan select count(*) from study where ReportFilePath = 'x'");
  EXPECT_NE(plan.find("USING COVERING INDEX"), std::string::npos) << plan;
}

}  // namespace
}  // namespace velmora::workstation::test
