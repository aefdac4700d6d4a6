// The case road without widgets: opening, saving and loading a report against a real case
// database and case folder, with bad input (unwritable and unreadable files, no open case,
// copied program folders, unreadable dates). The session tells through its results, never
// through the message sink.
#include "workstation/core/report_session.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <map>

#include "fake_report_view.h"
#include "recording_message_sink.h"
#include "rtf_cases.h"
#include "workstation/core/rtf_text.h"
#include "workstation_fixtures.h"

namespace velmora::workstation::test {
namespace {

using platform::test::readBytes;
using platform::test::writeBytes;

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() : guard_(sink) {
    EXPECT_TRUE(db.open(folder.reportDb(), DbAccess::ReadWrite, reportSchemaScript()).succeeded());
    store.emplace(db.handle());
    writeHandOver("PatientID=P1\r\nPatientName=first\r\nStudyUID=5.5\r\nModality=MR\r\n");
  }
  ~SessionTest() override { EXPECT_TRUE(sink.messages().empty()); }
  void writeHandOver(const std::string& body) {
    writeBytes(folder.dir / "config.ini", "[config]\r\n" + body);
  }
  // Opens the hand-over's case; what the window would show goes to `told`.
  ReportSession& open() {
    session = std::make_unique<ReportSession>(folder.appPath(), settings, view);
    session->setCaseStore(&*store);
    session->readHandOver();
    const Result<QStringList> opened = session->openCase(true);
    if (!opened.succeeded()) told.push_back(opened.reason());
    for (const QString& notice : opened.valueOr({})) told.push_back(notice.toStdString());
    return *session;
  }
  bool save() {
    const Result<void> saved = session->save();
    if (!saved.succeeded()) told.push_back(saved.reason());
    return saved.succeeded();
  }
  std::filesystem::path caseFile(const std::string& name) const {
    return session->caseDir().toStdString() + "/" + name;
  }
  std::string row(const std::string& columns) const {
    return sqlite3(folder.reportDb(), "select " + columns + " from study");
  }
  const std::vector<std::string>& messages() const { return told; }
  // The entries of a folder, by name.
  static std::vector<std::string> entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> caseFiles() const { return entries(session->caseDir().toStdString()); }
  // A first report with pictures 1 and 2 saved: RptFmt A4p2, name "first".
  void saveFirstReport() {
    open();
    view.pictures[0] = "BM-one";
    view.pictures[1] = "BM-two";
    ASSERT_TRUE(save());
    ASSERT_EQ(row("Name || '|' || RptFmt"), "first|A4p2");
    told.clear();
  }

  ProgramFolder folder;
  Database db;
  std::optional<CaseStore> store;
  WorkstationSettings settings;
  FakeView view;
  platform::RecordingMessageSink sink;
  platform::ScopedMessageSink guard_;
  std::unique_ptr<ReportSession> session;
  std::vector<std::string> told;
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
  EXPECT_FALSE(save());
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
    if (::access(folder.reportDb().c_str(), R_OK | W_OK) != 0) return 79;
    Database own;
    if (!own.open(folder.reportDb(), DbAccess::ReadWrite, reportSchemaScript()).succeeded())
      return 78;
    CaseStore ownStore(own.handle());
    FakeView ownView;
    ReportSession s(folder.appPath(), settings, ownView);
    s.setCaseStore(&ownStore);
    s.readHandOver();
    if (!s.openCase(true).succeeded()) return 3;
    ownView.fields[ReportField::Name] = "second";
    ownView.pictures[2] = "BM-three";
    const Result<void> saved = s.save();
    if (saved.succeeded()) return 1;
    if (saved.reason().find("无法写入") == std::string::npos) return 2;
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
    if (result == 79) GTEST_SKIP() << "the user nobody cannot reach the temporary folder";
  }
  EXPECT_EQ(result, 0) << "78: database not opened, 3: case not opened, 1: save reported "
                          "success, 2: not the message of the folder";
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
  EXPECT_FALSE(session->SaveSlotImage(2).succeeded());
  view.pictures[1].clear();
  told.clear();
  // A save with one image would delete rpt2.bmp: the row is saved, the images and RptFmt kept.
  view.fields[ReportField::Name] = "second";
  EXPECT_FALSE(save());
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_NE(messages()[0].find("rpt2.bmp"), std::string::npos);
  EXPECT_EQ(readBytes(caseFile("rpt2.bmp")), "damaged");
  EXPECT_EQ(row("Name || '|' || RptFmt"), "second|A4p2");
  // Once the file is gone the pictures save again.
  std::filesystem::remove(caseFile("rpt2.bmp"));
  told.clear();
  EXPECT_TRUE(save());
  EXPECT_EQ(row("RptFmt"), "A4p1");
  EXPECT_TRUE(messages().empty());
}

TEST_F(SessionTest, NewCaseWithAnUnwritableHandOverIsNotBegun) {
  open();
  told.clear();
  const std::filesystem::path handOver = folder.dir / "config.ini";
  std::filesystem::remove(handOver);
  std::filesystem::create_directory(handOver);  // neither read nor replaced
  const QString nameBefore = view.fields[ReportField::Name];
  const Result<void> begun = session->beginNewCase();
  EXPECT_FALSE(begun.succeeded());
  EXPECT_EQ(begun.reason(), "无法写入交接文件 " + handOver.string() + ",新病例未建立!");
  EXPECT_EQ(view.fields[ReportField::Name], nameBefore);
}

TEST_F(SessionTest, SaveWithoutAnOpenCaseSaysNothingWasSaved) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  const std::string expected = "当前没有打开的病例,报告未保存!";
  writeHandOver("PatientName=x\r\n");  // no study UID
  open();
  view.fields[ReportField::Finding] = "所见";
  EXPECT_FALSE(save());
  EXPECT_EQ(messages(), std::vector<std::string>{expected});
  // A study UID, but the case database is not connected.
  writeHandOver("StudyUID=9.9\r\n");
  open();
  session->setCaseStore(nullptr);
  told.clear();
  EXPECT_FALSE(save());
  EXPECT_EQ(messages(), std::vector<std::string>{expected});
  EXPECT_EQ(row("count(*)"), "1");  // only the row the open made
  EXPECT_EQ(row("ifnull(Finding, '')"), "");
}

// A save or open that fails tells it once and leaves no case folder that no row keeps, and no
// failure of the database is taken for an answer.
TEST_F(SessionTest, FailedOpenOrSaveIsToldOnceAndLeavesNoNewCaseFolder) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  const std::filesystem::path repImg = folder.dir / "RepImg";
  struct Case {
    const char* what;
    const char* sql;  // run on the case database first
    const char* handOver;
    bool removeFolderAfterOpen;  // the case folder vanishes before the save
    const char* openMessage;     // how the first line of the open's failure starts; "" none
    const char* saveMessage;     // how the save's one message starts
    const char* rows;            // StudyUID|ReportFilePath of every row afterwards
  } cases[] = {
      {"the database refuses the new case's row",
       "create trigger refuse before insert on study begin select raise(abort, 'refused'); end",
       "StudyUID=7.7\r\n", false, "病例记录无法建立: 数据库操作出错 (refused",
       "病例记录无法建立: 数据库操作出错 (refused", ""},
      {"the database refuses the saved row, the folder made by the save",
       "insert into study (StudyUID, ReportFilePath) values ('7.7', '/elsewhere/RepImg/x1');"
       "create trigger refuse before update on study begin select raise(abort, 'refused'); end",
       "StudyUID=7.7\r\n", true, "", "报告未保存: 数据库操作出错 (refused",
       "7.7|/elsewhere/RepImg/x1"},
      {"a row without a folder whose new folder cannot be stored",
       "insert into study (StudyUID, ReportFilePath) values ('7.7', '');"
       "create trigger refuse before update on study begin select raise(abort, 'refused'); end",
       "StudyUID=7.7\r\n", false, "病例记录无法更新: 数据库操作出错 (refused",
       "病例记录无法更新: 数据库操作出错 (refused", "7.7|"},
      {"the check whether a folder is in use fails",
       "alter table study rename column ReportFilePath to Moved", "StudyUID=7.7\r\n", false,
       "病例数据库无法读取: 数据库操作出错 (", "病例数据库无法读取: 数据库操作出错 (", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store.reset();
    db.close();
    std::filesystem::remove(folder.reportDb());
    ASSERT_TRUE(createDatabaseIfMissing(folder.reportDb(), reportSchemaScript()).succeeded());
    std::filesystem::remove_all(repImg);
    std::filesystem::create_directories(repImg);
    sqlite3(folder.reportDb(), c.sql);
    ASSERT_TRUE(db.open(folder.reportDb(), DbAccess::ReadWrite, reportSchemaScript()).succeeded());
    store.emplace(db.handle());
    writeHandOver(c.handOver);
    told.clear();
    view = FakeView{};
    open();
    if (*c.openMessage) {
      ASSERT_EQ(messages().size(), 1u);
      EXPECT_EQ(messages()[0].rfind(c.openMessage, 0), 0u) << messages()[0];
    } else {
      EXPECT_EQ(messages(), std::vector<std::string>{});
    }
    if (c.removeFolderAfterOpen) std::filesystem::remove_all(session->caseDir().toStdString());
    EXPECT_EQ(entries(repImg), std::vector<std::string>{}) << "after the open";
    told.clear();
    view.fields[ReportField::Name] = "second";
    view.pictures[0] = "BM-one";
    EXPECT_FALSE(save());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].rfind(c.saveMessage, 0), 0u) << messages()[0];
    EXPECT_EQ(entries(repImg), std::vector<std::string>{}) << "after the save";
    if (std::string(c.sql).find("Moved") == std::string::npos) {
      EXPECT_EQ(row("StudyUID || '|' || ReportFilePath"), c.rows);
    }
  }
}

// A stored ReportFilePath names another installation's case folder, or a Windows path: the case
// is written into this program folder's RepImg only, the other folder stays as it was, nothing
// is made outside RepImg, and the row then names where the report images are.
TEST_F(SessionTest, StoredFolderOutsideThisProgramFolderIsNeverWritten) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  TempDir original, workingDir;
  const std::filesystem::path theirs = original / "RepImg" / "20090423101010";
  const std::filesystem::path ours = folder.dir / "RepImg" / "20090423101010";
  std::filesystem::create_directories(theirs);
  writeBytes(theirs / "rpt1.bmp", "BM-theirs-one");
  writeBytes(theirs / "C090423101010123.jpg", "still");
  const auto snapshot = [&] {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(original.path()))
      if (entry.is_regular_file())
        files.emplace_back(entry.path().string(), readBytes(entry.path()));
    return files;
  };
  const auto before = snapshot();
  struct Case {
    const char* what;
    std::string stored;
    bool oursExists;
    const char* picture;  // slot 1 as shown after opening
  } cases[] = {
      {"the copy holds the case folder", theirs.string(), true, ""},
      {"the copy lacks the case folder", theirs.string(), false, "BM-theirs-one"},
      {"a Windows path", "D:\\Velmora\\RepImg\\20090423101010", false, ""},
      {"a Windows path with a trailing separator", "D:\\Velmora\\RepImg\\20090423101010\\", false,
       ""},
  };
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(workingDir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sqlite3(folder.reportDb(), "delete from study");
    sqlite3(folder.reportDb(),
            "insert into study (StudyUID, ReportFilePath) values ('5.5', '" + c.stored + "')");
    std::filesystem::remove_all(ours);
    if (c.oursExists) std::filesystem::create_directories(ours);
    view = FakeView{};
    open();
    EXPECT_EQ(session->caseDir(), qpath(ours));
    EXPECT_EQ(view.pictures[0], c.picture);
    view.pictures[0] = "BM-one";
    EXPECT_TRUE(save());
    EXPECT_EQ(readBytes(ours / "rpt1.bmp"), "BM-one");
    EXPECT_EQ(row("ReportFilePath || '|' || RptFmt"), ours.string() + "|A4p1");
    EXPECT_EQ(entries(folder.dir / "RepImg"), std::vector<std::string>{"20090423101010"});
    EXPECT_EQ(entries(workingDir.path()), std::vector<std::string>{});
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(messages(), std::vector<std::string>{});
  }
  std::filesystem::current_path(cwd);
}

// A database copied in the middle of a save records staged images in another installation's case
// folder: finishing that save on open touches only this program folder's case folder.
TEST_F(SessionTest, PendingSaveRecordedForAnotherFolderIsFinishedOnlyHere) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  TempDir original;
  const std::filesystem::path theirs = original / "RepImg" / "20090423101010";
  const std::filesystem::path ours = folder.dir / "RepImg" / "20090423101010";
  std::filesystem::create_directories(theirs);
  std::filesystem::create_directories(ours);
  writeBytes(theirs / ".rpt1.bmp.saving", "BM-staged-theirs");
  writeBytes(theirs / "rpt1.bmp", "BM-theirs-one");
  writeBytes(theirs / "rpt2.bmp", "BM-theirs-two");
  writeBytes(ours / ".rpt1.bmp.saving", "BM-staged-ours");
  writeBytes(ours / "rpt2.bmp", "BM-ours-two");
  sqlite3(folder.reportDb(),
          "insert into study (StudyUID, ReportFilePath, RptFmt) values ('5.5', '" +
              theirs.string() + "', 'A4p1')");
  sqlite3(folder.reportDb(),
          "insert into pending_images (StudyKey, Folder, Written, RemoveFrom) select StudyKey, '" +
              theirs.string() + "', 1, 2 from study");
  open();
  EXPECT_EQ(messages(), std::vector<std::string>{});
  EXPECT_EQ(entries(theirs),
            (std::vector<std::string>{".rpt1.bmp.saving", "rpt1.bmp", "rpt2.bmp"}));
  EXPECT_EQ(readBytes(theirs / "rpt1.bmp"), "BM-theirs-one");
  EXPECT_EQ(entries(ours), std::vector<std::string>{"rpt1.bmp"});
  EXPECT_EQ(readBytes(ours / "rpt1.bmp"), "BM-staged-ours");
  EXPECT_EQ(sqlite3(folder.reportDb(), "select count(*) from pending_images"), "0");
}

// A save cut short after its commit, recorded as saveCase records it: slot 1 staged under a
// name of its own, slot 2 to go.
void recordCutShortSave(CaseStore& store, qint64 key, const QString& caseDir,
                        const QByteArray& picture) {
  const QString staged = QStringLiteral(".rpt1.cut.bmp.saving");
  writeBytes(caseDir.toStdString() + "/" + staged.toStdString(), picture.toStdString());
  const StagedImages record{
      caseDir,
      {{1, staged, picture.size(),
        QString::fromLatin1(
            QCryptographicHash::hash(picture, QCryptographicHash::Sha256).toHex())}},
      2};
  ASSERT_TRUE(store
                  .updateColumns(key,
                                 {{QStringLiteral("Name"), QStringLiteral("second")},
                                  {QStringLiteral("RptFmt"), QStringLiteral("A4p1")}},
                                 record)
                  .succeeded());
}

// The case folder is missing at one open (a share not mounted yet), or stands there empty: the
// committed save keeps its record, later saves are refused, and once the folder is back the next
// open finishes the save. The row and the pictures stay of one save throughout.
TEST_F(SessionTest, CommittedSaveIsFinishedAfterItsFolderWasMissingAtOneOpen) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  for (const bool emptyFolderMeanwhile : {false, true}) {
    SCOPED_TRACE(emptyFolderMeanwhile ? "an empty folder stood in its place" : "folder missing");
    store.reset();
    db.close();
    std::filesystem::remove(folder.reportDb());
    std::filesystem::remove_all(folder.dir / "RepImg");
    std::filesystem::create_directories(folder.dir / "RepImg");
    ASSERT_TRUE(createDatabaseIfMissing(folder.reportDb(), reportSchemaScript()).succeeded());
    ASSERT_TRUE(db.open(folder.reportDb(), DbAccess::ReadWrite, reportSchemaScript()).succeeded());
    store.emplace(db.handle());
    view = FakeView{};
    saveFirstReport();
    const QString caseDir = session->caseDir();
    const std::filesystem::path away = caseDir.toStdString() + ".away";
    recordCutShortSave(*store, session->caseKey(), caseDir, "BM-second-one");

    std::filesystem::rename(caseDir.toStdString(), away);
    if (emptyFolderMeanwhile) std::filesystem::create_directory(caseDir.toStdString());
    view = FakeView{};
    open();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("上次保存的"), std::string::npos) << messages()[0];
    EXPECT_EQ(std::filesystem::exists(caseDir.toStdString()), emptyFolderMeanwhile);
    EXPECT_EQ(sqlite3(folder.reportDb(), "select count(*) from pending_images"), "1");
    told.clear();
    view.fields[ReportField::Name] = "third";
    view.pictures[0] = "BM-third-one";
    EXPECT_FALSE(save());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].rfind("报告未保存: ", 0), 0u) << messages()[0];
    EXPECT_EQ(row("Name || '|' || RptFmt"), "second|A4p1");

    std::filesystem::remove_all(caseDir.toStdString());
    std::filesystem::rename(away, caseDir.toStdString());
    told.clear();
    view = FakeView{};
    open();
    EXPECT_EQ(messages(), std::vector<std::string>{});
    EXPECT_EQ(caseFiles(), std::vector<std::string>{"rpt1.bmp"});
    EXPECT_EQ(readBytes(caseFile("rpt1.bmp")), "BM-second-one");
    EXPECT_EQ(view.pictures[0], "BM-second-one");
    EXPECT_EQ(sqlite3(folder.reportDb(), "select count(*) from pending_images"), "0");
    told.clear();
  }
}

// Images of a committed save that cannot be moved in: every later save says first that it did
// not save, then why; nothing of it is written.
TEST_F(SessionTest, SaveRefusedByAnEarlierSaveSaysNotSavedFirst) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  saveFirstReport();
  const QString caseDir = session->caseDir();
  recordCutShortSave(*store, session->caseKey(), caseDir, "BM-second-one");
  // rpt1.bmp cannot be replaced: a folder with a file in it stands in its place.
  std::filesystem::remove(caseFile("rpt1.bmp"));
  std::filesystem::create_directories(caseFile("rpt1.bmp"));
  writeBytes(caseFile("rpt1.bmp") / "keep", "x");
  view = FakeView{};
  open();
  ASSERT_EQ(messages().size(), 1u);
  told.clear();
  view.fields[ReportField::Name] = "third";
  view.pictures[0] = "BM-third-one";
  EXPECT_FALSE(save());
  const std::string expected =
      "报告未保存: 上次保存的报告图片 " + caseFile("rpt1.bmp").string() + " 无法移入病例文件夹!";
  EXPECT_EQ(messages(), std::vector<std::string>{expected});
  EXPECT_EQ(row("Name || '|' || RptFmt"), "second|A4p1");
  EXPECT_TRUE(std::filesystem::exists(caseFile(".rpt1.cut.bmp.saving")));
}

// A committed save whose staged picture is gone and whose slot holds other bytes (so it was never
// moved in) is lost: told once, at the open or at a save of a case open before; the save after
// that supersedes it and writes the case whole.
TEST_F(SessionTest, LostPicturesOfACommittedSaveAreToldOnceThenSuperseded) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  for (const bool toldAtOpen : {true, false}) {
    SCOPED_TRACE(toldAtOpen ? "told at open" : "told at a save");
    sqlite3(folder.reportDb(), "delete from study; delete from pending_images");
    view = FakeView{};
    saveFirstReport();
    recordCutShortSave(*store, session->caseKey(), session->caseDir(), "BM-second-one");
    std::filesystem::remove(caseFile(".rpt1.cut.bmp.saving"));
    const std::string lost =
        "上次保存的报告图片 " + caseFile("rpt1.bmp").string() +
        " 不在病例文件夹中,也没有它的暂存文件,再次保存报告将以新保存的报告为准!";
    if (toldAtOpen) {
      view = FakeView{};
      open();
      EXPECT_EQ(messages(), std::vector<std::string>{lost});
    } else {
      view.fields[ReportField::Name] = "refused";
      EXPECT_FALSE(save());
      EXPECT_EQ(messages(), std::vector<std::string>{"报告未保存: " + lost});
      EXPECT_EQ(row("Name"), "second");
    }
    told.clear();
    view.fields[ReportField::Name] = "third";
    view.pictures = {"BM-third-one"};
    EXPECT_TRUE(save());
    EXPECT_EQ(messages(), std::vector<std::string>{});
    EXPECT_EQ(row("Name || '|' || RptFmt"), "third|A4p1");
    EXPECT_EQ(sqlite3(folder.reportDb(), "select count(*) from pending_images"), "0");
    EXPECT_EQ(caseFiles(), std::vector<std::string>{"rpt1.bmp"});
    EXPECT_EQ(readBytes(caseFile("rpt1.bmp")), "BM-third-one");
  }
}

// A committed save whose staged picture is gone counts as moved in only when the slot's file
// holds the recorded bytes: same size and SHA-256.
TEST_F(SessionTest, PendingPictureIsInPlaceOnlyWithItsRecordedBytes) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  const struct {
    const char* what;
    const char* inSlot;
    bool finished;
  } cases[] = {
      {"the recorded bytes", "BM-second-one", true},
      {"other bytes of the same size", "BM-second-two", false},
      {"a longer file", "BM-second-one!", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sqlite3(folder.reportDb(), "delete from study; delete from pending_images");
    view = FakeView{};
    saveFirstReport();
    recordCutShortSave(*store, session->caseKey(), session->caseDir(), "BM-second-one");
    std::filesystem::remove(caseFile(".rpt1.cut.bmp.saving"));
    writeBytes(caseFile("rpt1.bmp"), c.inSlot);
    view = FakeView{};
    open();
    EXPECT_EQ(messages().empty(), c.finished);
    EXPECT_EQ(sqlite3(folder.reportDb(), "select count(*) from pending_images"),
              c.finished ? "0" : "1");
    EXPECT_EQ(readBytes(caseFile("rpt1.bmp")), c.inSlot);
    told.clear();
  }
}

// The case row is deleted (by another workstation, by hand) after the case was opened: the save
// makes the row again and everything of the save lands in it.
TEST_F(SessionTest, RowDeletedBetweenOpenAndSaveIsMadeAgainBySave) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  saveFirstReport();
  sqlite3(folder.reportDb(), "delete from study");
  view.fields[ReportField::Name] = "second";
  view.fields[ReportField::Finding] = "所见";
  view.pictures[1].clear();
  EXPECT_TRUE(save());
  EXPECT_EQ(messages(), std::vector<std::string>{});
  EXPECT_EQ(row("count(*)"), "1");
  EXPECT_EQ(row("StudyUID || '|' || Name || '|' || RptFmt || '|' || ReportFilePath"),
            "5.5|second|A4p1|" + session->caseDir().toStdString());
  EXPECT_EQ(caseFiles(), std::vector<std::string>{"rpt1.bmp"});
  EXPECT_EQ(readBytes(caseFile("rpt1.bmp")), "BM-one");
  view = FakeView{};
  open();
  EXPECT_EQ(view.fields[ReportField::Name], "second");
  EXPECT_EQ(view.fields[ReportField::Finding], "所见");
  EXPECT_EQ(view.pictures[0], "BM-one");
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
  // The folder a case writes into is always this program folder's, existing or not.
  const QString missing = qpath(app / "RepImg" / "20090423101011");
  const Case own[] = {
      {"/old/install/RepImg/20090423101011", missing},
      {"D:\\Velmora\\RepImg\\20090423101011", missing},
      {"/old/install/Other/20090423101010", ours},
      {"20090423101010", ours},
      {ours, ours},
      {"/old/install/RepImg/..", ""},
      {"D:\\", ""},
      {"", ""},
  };
  for (const Case& c : own)
    EXPECT_EQ(ownCaseFolder(c.stored, appPath), c.resolved) << c.stored.toStdString();
}

TEST_F(SessionTest, HandOverDateThatCannotBeReadIsNamed) {
  writeHandOver("StudyUID=5.5\r\nStudyDate=2009-13-45\r\n");
  view.fields[ReportField::StudyDate] = "2001-02-03";
  open();
  EXPECT_EQ(messages(),
            std::vector<std::string>{"交接文件中的检查日期无法识别: 2009-13-45,请核对检查日期!"});
  EXPECT_EQ(view.fields[ReportField::StudyDate], "2001-02-03");
  told.clear();
  writeHandOver("StudyUID=5.5\r\nStudyDate=20090423\r\n");
  open();
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(view.fields[ReportField::StudyDate], "2009-04-23");
}

// A stored study date the program cannot read is named when the case opens and kept by the next
// save; a date the physician then sets is saved.
TEST_F(SessionTest, StoredDateThatCannotBeReadIsNamedAndKept) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  writeHandOver("StudyUID=5.5\r\n");
  for (const char* stored : {"23/04/2009", "2009.04.23"}) {
    SCOPED_TRACE(stored);
    sqlite3(folder.reportDb(), "delete from study");
    sqlite3(
        folder.reportDb(),
        std::string("insert into study (StudyUID, StudyDate, ReportFilePath) values ('5.5', '") +
            stored + "', '" + (folder.dir / "RepImg" / "1").string() + "')");
    view = FakeView{};
    view.fields[ReportField::StudyDate] = "2001-02-03";  // the picker's date before
    told.clear();
    open();
    EXPECT_EQ(messages(), std::vector<std::string>{std::string("病例记录中的检查日期无法识别: ") +
                                                   stored + ",已保留原值,请核对检查日期!"});
    view.fields[ReportField::Name] = "second";
    told.clear();
    EXPECT_TRUE(save());
    EXPECT_EQ(row("Name || '|' || StudyDate"), std::string("second|") + stored);
    EXPECT_TRUE(save());  // and again
    EXPECT_EQ(row("StudyDate"), stored);
    view.fields[ReportField::StudyDate] = "2009-04-23";
    EXPECT_TRUE(save());
    EXPECT_EQ(row("StudyDate"), "2009-04-23");
    EXPECT_EQ(messages(), std::vector<std::string>{});
  }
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
  ASSERT_TRUE(save());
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
  EXPECT_TRUE(session->LoadReport("5.5").valueOr(false));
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
  // The raised and lowered stretches of a text, as the producer cases list them.
  const auto shifted = [](const QString& text, const QList<TextShift>& shifts) {
    std::vector<std::pair<std::string, int>> out;
    for (const TextShift& s : shifts)
      out.emplace_back(text.mid(s.begin, s.end - s.begin).toStdString(), s.shift);
    return out;
  };
  for (const auto& c : producerRtfCases()) {
    if (!c.storable) continue;
    SCOPED_TRACE(c.what);
    const std::string diagnosis = "{\\rtf1\\ansi\\ansicpg936 \\'81@\\par}";
    ASSERT_TRUE(
        store
            ->updateColumns(session->caseKey(), {{"Finding", QString::fromStdString(c.rtf)},
                                                 {"Diagnosis", QString::fromStdString(diagnosis)}})
            .succeeded());
    open();
    EXPECT_EQ(view.fields[ReportField::Finding].toStdString(), c.plain);
    EXPECT_EQ(shifted(view.fields[ReportField::Finding], view.shifts[ReportField::Finding]),
              c.shifted);
    EXPECT_EQ(view.fields[ReportField::Diagnosis].toStdString(), "丂");
    ASSERT_TRUE(save());
    EXPECT_EQ(stored("Finding"), c.rtf);
    EXPECT_EQ(stored("Diagnosis"), diagnosis);

    view.fields[ReportField::Finding] += "。";
    ASSERT_TRUE(save());
    EXPECT_NE(stored("Finding"), c.rtf);
    const RtfText edited = readRtf(stored("Finding"));
    EXPECT_EQ(edited.plainText().toStdString(), c.plain + "。");
    EXPECT_EQ(shifted(edited.plainText(), edited.shifts), c.shifted);
    EXPECT_EQ(stored("Diagnosis"), diagnosis);
  }
  EXPECT_TRUE(told.empty());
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
