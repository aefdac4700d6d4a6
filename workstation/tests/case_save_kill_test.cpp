// A save killed at any moment (kill -9) leaves one whole save: once the case is opened again its
// row, RptFmt and report images all come from the same save, old or new.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <chrono>
#include <random>
#include <thread>

#include "case_save_loop.h"
#include "fake_report_view.h"
#include "workstation/core/case_lock.h"
#include "workstation_fixtures.h"

namespace velmora::workstation::test {
namespace {

using platform::test::readBytes;
using platform::test::writeBytes;

// The save loop on a program folder, its output read line by line.
class SaveLoop {
 public:
  // Without a count it saves until it is killed.
  explicit SaveLoop(const std::filesystem::path& appDir, const std::string& count = {},
                    const std::string& tag = {})
      : SaveLoop(appDir, count.empty() ? std::vector<std::string>{}
                                       : std::vector<std::string>{count, tag}) {}
  SaveLoop(const std::filesystem::path& appDir, const std::vector<std::string>& args) {
    std::vector<std::string> all{CASE_SAVE_LOOP, appDir.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::execv(CASE_SAVE_LOOP, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
  }
  ~SaveLoop() {
    if (out_ >= 0) ::close(out_);
    if (pid_ > 0) kill();
  }
  // The next line it prints; empty once it has stopped.
  std::string line() {
    std::string text;
    char c = 0;
    while (::read(out_, &c, 1) == 1 && c != '\n') text += c;
    return text;
  }
  // Whether it has ended; its wait status then goes to `status`.
  bool ended(int* status) {
    if (pid_ <= 0 || ::waitpid(pid_, status, WNOHANG) != pid_) return false;
    pid_ = -1;
    return true;
  }
  // Kills it; its wait status.
  int kill() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// Whether a save was cut short: staged images or their record are there.
bool halfDone(int pendingRecords, const std::filesystem::path& caseDir) {
  if (pendingRecords != 0) return true;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(caseDir, ec))
    if (entry.path().filename().string().ends_with(".saving")) return true;
  return false;
}

// The case row's columns and the count of pending image records, read by the sqlite3 shell.
std::vector<std::string> caseRow(const ProgramFolder& folder) {
  const std::string row = sqlite3(
      folder.reportDb(),
      "select ifnull(ReportFilePath, '') || '|' || ifnull(Name, '') || '|' || ifnull(RptFmt, '') "
      "|| '|' || (select count(*) from pending_images) from study where StudyUID = '8.8'");
  std::vector<std::string> parts;
  for (size_t at = 0;;) {
    const size_t bar = row.find('|', at);
    parts.push_back(row.substr(at, bar - at));
    if (bar == std::string::npos) return parts;
    at = bar + 1;
  }
}

TEST(CaseSave, KilledAtAnyMomentLeavesOneWholeSave) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  ProgramFolder folder;
  writeBytes(folder.dir / "config.ini", "[config]\r\nPatientID=P1\r\nStudyUID=8.8\r\n");
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> savesBefore(0, 2);
  constexpr int kKills = 25;
  int last = 0, cutShort = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    {
      // Killed after 0 to 2 more saves, at a random moment of the save under way.
      SaveLoop loop(folder.dir.path());
      ASSERT_EQ(loop.line(), "ready") << "the save loop did not open the case";
      auto start = std::chrono::steady_clock::now();
      auto took = std::chrono::milliseconds(50);
      for (int saves = savesBefore(random); saves > 0; --saves) {
        ASSERT_EQ(loop.line().rfind("saved ", 0), 0u) << "the save loop stopped";
        const auto now = std::chrono::steady_clock::now();
        took = std::chrono::duration_cast<std::chrono::milliseconds>(now - start);
        start = now;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(
          std::uniform_int_distribution<long>(0, std::max<long>(1, took.count()))(random)));
      const int status = loop.kill();
      ASSERT_TRUE(WIFSIGNALED(status)) << "the save loop stopped by itself: " << status;
    }

    // Opening the case again shows one whole save.
    Database db;
    ASSERT_TRUE(db.open(folder.reportDb(), DbAccess::ReadWrite, reportSchemaScript()).succeeded());
    CaseStore store(db.handle());
    WorkstationSettings settings;
    FakeView view;
    ReportSession session(folder.appPath(), settings, view);
    session.setCaseStore(&store);
    session.readHandOver();
    const std::vector<std::string> before = caseRow(folder);
    ASSERT_EQ(before.size(), 4u);
    const std::filesystem::path caseDir = before[0];
    if (halfDone(std::stoi(before[3]), caseDir)) ++cutShort;
    const Result<QStringList> opened = session.openCase(false);
    ASSERT_TRUE(opened.succeeded()) << opened.reason();
    EXPECT_EQ(opened->join('\n').toStdString(), "");
    const std::vector<std::string> after = caseRow(folder);
    ASSERT_EQ(after.size(), 4u);
    const int save = after[1].empty() ? 0 : std::stoi(after[1].substr(1));
    EXPECT_GE(save, last);
    last = save;
    const int images = save == 0 ? 0 : imagesOfSave(save);
    EXPECT_EQ(after[2], save == 0 ? "" : "A4p" + std::to_string(images));
    EXPECT_EQ(after[3], "0");
    EXPECT_EQ(view.fields[ReportField::Finding], save == 0 ? "" : QString("f%1").arg(save));
    EXPECT_EQ(view.fields[ReportField::Diagnosis], save == 0 ? "" : QString("d%1").arg(save));
    for (int slot = 1; slot <= kSlotCount; ++slot) {
      SCOPED_TRACE("slot " + std::to_string(slot));
      const std::filesystem::path file = caseDir / ("rpt" + std::to_string(slot) + ".bmp");
      if (slot <= images) {
        EXPECT_TRUE(readBytes(file) == pictureOfSave(save, slot).toStdString())
            << "rpt" << slot << ".bmp is not of save " << save;
      } else {
        EXPECT_FALSE(std::filesystem::exists(file));
      }
    }
    EXPECT_FALSE(halfDone(0, caseDir));
  }
  EXPECT_GT(last, 0) << "no save was made";
  RecordProperty("saves", last);
  RecordProperty("cut_short", cutShort);
  std::printf("%d kills, %d saves, %d left a save half done\n", kKills, last, cutShort);
}

// Two workstations on one program folder save one case 100 times each. At every quiet moment (the
// case's save lock held by the checker) the row and all its report images come from one save,
// and every save that did not save says so.
TEST(CaseSave, TwoWorkstationsSavingOneCaseNeverMixTheirSaves) {
  ProgramFolder folder;
  writeBytes(folder.dir / "config.ini", "[config]\r\nPatientID=P1\r\nStudyUID=8.8\r\n");
  Database db;
  ASSERT_TRUE(db.open(folder.reportDb(), DbAccess::ReadWrite, reportSchemaScript()).succeeded());
  CaseStore store(db.handle());
  qint64 key = 0;
  QString caseDir;
  {
    WorkstationSettings settings;
    FakeView view;
    ReportSession session(folder.appPath(), settings, view);
    session.setCaseStore(&store);
    session.readHandOver();
    ASSERT_TRUE(session.openCase(false).succeeded());
    key = session.caseKey();
    caseDir = session.caseDir();
  }
  // The save each quiet moment shows; "" when the row and its images disagree.
  auto quietSave = [&]() -> std::string {
    CaseLock lock;
    const Result<void> locked =
        lock.acquire(QString::fromStdString(folder.reportDb().string()), key);
    if (!locked.succeeded()) return "lock: " + locked.reason();
    const Result<std::optional<CaseRow>> row = store.findByKey(key);
    if (!row.succeeded() || !*row) return "no row";
    const std::string name = (*row)->Name.toStdString();
    if (name.empty()) return "none";
    const char tag = name[0];
    const int save = std::stoi(name.substr(1));
    const int images = imagesOfSave(save);
    if ((*row)->RptFmt.toStdString() != "A4p" + std::to_string(images)) return "";
    for (int slot = 1; slot <= kSlotCount; ++slot) {
      const std::filesystem::path file =
          caseDir.toStdString() + "/rpt" + std::to_string(slot) + ".bmp";
      if (slot > images ? std::filesystem::exists(file)
                        : readBytes(file) != pictureOfSave(save, slot, tag).toStdString())
        return "";
    }
    return name;
  };
  SaveLoop a(folder.dir.path(), "100", "a");
  SaveLoop b(folder.dir.path(), "100", "b");
  int samples = 0, mixed = 0;
  std::string lastMixed;
  int statusA = 0, statusB = 0;
  bool endedA = false, endedB = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!(endedA && endedB) && std::chrono::steady_clock::now() < deadline) {
    const std::string seen = quietSave();
    ++samples;
    if (seen.empty() || seen.starts_with("lock") || seen == "no row") ++mixed, lastMixed = seen;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    endedA = endedA || a.ended(&statusA);
    endedB = endedB || b.ended(&statusB);
  }
  ASSERT_TRUE(endedA && endedB) << "the saves did not end in 5 minutes";
  EXPECT_TRUE(WIFEXITED(statusA) && WEXITSTATUS(statusA) == 0) << statusA;
  EXPECT_TRUE(WIFEXITED(statusB) && WEXITSTATUS(statusB) == 0) << statusB;
  int saved = 0, failed = 0;
  for (SaveLoop* loop : {&a, &b}) {
    EXPECT_EQ(loop->line(), "ready");
    for (std::string line = loop->line(); !line.empty(); line = loop->line()) {
      if (line.starts_with("saved ")) {
        ++saved;
      } else {
        ++failed;
        EXPECT_NE(line.find("报告未保存"), std::string::npos) << line;
      }
    }
  }
  EXPECT_EQ(saved + failed, 200);
  const std::string last = quietSave();
  EXPECT_FALSE(last.empty() || last == "none") << last;
  EXPECT_EQ(mixed, 0) << "of " << samples << " samples, last: " << lastMixed;
  RecordProperty("samples", samples);
  RecordProperty("failed", failed);
  std::printf("%d quiet samples, %d saves, %d refused\n", samples, saved, failed);
}

// Two workstations open a new case each in the same second while a third holds the case
// database's write lock, so that both rows are written only after both names were chosen: each
// case gets a folder of its own, and its row names it.
TEST(CaseFolder, TwoNewCasesInOneSecondGetTwoFolders) {
  ProgramFolder folder;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    SaveLoop holder(folder.dir.path(), std::vector<std::string>{"--hold", "1500"});
    ASSERT_EQ(holder.line(), "held");
    // Both start 200 ms into the next second.
    const qint64 at = (QDateTime::currentMSecsSinceEpoch() / 1000 + 1) * 1000 + 200;
    const std::string uids[] = {"9.1." + std::to_string(round), "9.2." + std::to_string(round)};
    SaveLoop first(folder.dir.path(), {"--new-case", uids[0], std::to_string(at)});
    SaveLoop second(folder.dir.path(), {"--new-case", uids[1], std::to_string(at)});
    const std::string folders[] = {first.line(), second.line()};
    for (int i = 0; i < 2; ++i) {
      ASSERT_FALSE(folders[i].empty()) << uids[i];
      EXPECT_TRUE(std::filesystem::is_directory(folders[i])) << folders[i];
      EXPECT_EQ(sqlite3(folder.reportDb(),
                        "select ReportFilePath from study where StudyUID = '" + uids[i] + "'"),
                folders[i]);
    }
    EXPECT_NE(folders[0], folders[1]);
    // Both names come from the second they were opened in.
    EXPECT_EQ(std::filesystem::path(folders[0]).filename().string().substr(0, 14),
              std::filesystem::path(folders[1]).filename().string().substr(0, 14));
  }
}

}  // namespace
}  // namespace velmora::workstation::test
