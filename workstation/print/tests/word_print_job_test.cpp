#include "word_print_job.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "case_row_snapshot.h"
#include "copied_installation.h"
#include "docx_filler.h"
#include "findings_text.h"
#include "office_runner.h"
#include "print_fixture.h"
#include "temp_dir.h"
#include "template_print.h"
#include "testing/recording_message_sink.h"
#include "tool_runner.h"
#include "workstation/tests/rtf_cases.h"

namespace velmora::workstation::print {
namespace {

namespace fs = std::filesystem;
using platform::test::TempDir;
using test::sh;
using velmora::test::runTool;

// Runs and is not a zombie.
bool processRuns(long pid) {
  const std::string stat = platform::test::readBytes("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

void writeScript(const fs::path& path, const std::string& body) {
  platform::test::writeBytes(path, "#!/bin/sh\n" + body);
  fs::permissions(path, fs::perms::owner_all);
}

// Every file under `folder` with a hash of its bytes, in path order.
std::string folderContents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    files[e.path().string()] =
        e.is_regular_file()
            ? std::to_string(std::hash<std::string>{}(platform::test::readBytes(e.path())))
            : "/";
  std::string all;
  for (const auto& [name, bytes] : files) all += name + '\n' + bytes + '\n';
  return all;
}

class WordPrint : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { velmora::test::qtApp(); }
  void SetUp() override {
    fs::create_directories(app_ / "rpt");
    fs::create_directories(bin_);
    fs::create_directories(case_);
    for (int n = 0; n <= 3; ++n)
      ASSERT_TRUE(writeDefaultWordTemplate(
                      (app_ / "rpt" / ("A4p" + std::to_string(n) + ".docx")).string(), "A4", n)
                      .succeeded());
    // The print spooler records what it was given.
    writeScript(bin_ / "lp", "echo \"$@\" >> " + sh((dir_ / "lp.log").string()) + "\n");
    // A stand-in office program: "converts" by copying, "shows" by waiting with a child of its own
    // (as soffice runs soffice.bin).
    writeScript(bin_ / "fake-office",
                "echo \"$@\" >> " + sh((dir_ / "office.log").string()) +
                    "\nfor a; do last=$a; done\n"
                    "case \"$*\" in *--convert-to*) out=$(echo \"$*\" | sed 's/.*--outdir \\([^ "
                    "]*\\).*/\\1/');"
                    " b=$(basename \"$last\" .docx); cp \"$last\" \"$out/$b.pdf\";;"
                    " *) sleep 30 & echo $! > " +
                    sh((dir_ / "office-child.pid").string()) +
                    "; exec sleep 30;; esac\n");  // It counts as an office with a window system (a
                                                  // VCL plug-in beside it).
    platform::test::writeBytes(bin_ / "libvclplug_genlo.so", "");
  }
  // `docx` converted to PDF in the test folder by the real office program; false after a
  // failure of the conversion.
  bool convertWithOffice(const std::string& docx) {
    OfficeRunner runner;
    QSignalSpy finished(&runner, &OfficeRunner::finished);
    runner.convert(QString::fromStdString(docx), "pdf",
                   QString::fromStdString(dir_.path().string()), 180000);
    if (!finished.wait(185000)) return false;
    EXPECT_TRUE(finished.at(0).at(0).toBool()) << finished.at(0).at(1).toString().toStdString();
    return finished.at(0).at(0).toBool();
  }
  WordPrintOptions options() {
    WordPrintOptions o;
    o.programFolder = app_.string();
    o.hostName = "第一人民医院";
    o.show = false;
    o.afterPrintWaitMs = 0;
    o.exitDelaySeconds = 0;
    o.officeProgram = QString::fromStdString((bin_ / "fake-office").string());
    return o;
  }

  TempDir dir_;
  fs::path app_ = dir_ / "app";
  fs::path bin_ = dir_ / "bin";
  fs::path case_ = dir_ / "case";
  platform::test::ScopedEnv path_{"PATH", bin_.string() + ":" + std::getenv("PATH")};
  platform::RecordingMessageSink sink_;
  platform::ScopedMessageSink scopedSink_{sink_};
};

TEST_F(WordPrint, SavesTheDocumentConvertsAndSpoolsIt) {
  // The program's name is Chinese: it must not reach the office program's folders.
  const QString name = QCoreApplication::applicationName();
  QCoreApplication::setApplicationName(QStringLiteral("Velmora报告系统"));
  CaseSnapshot p = test::sampleCase(case_);
  p.RptFmt = "A4p0";
  WordPrintJob job(p, options());
  QSignalSpy status(&job, &WordPrintJob::status);
  QSignalSpy finished(&job, &WordPrintJob::finished);
  QSignalSpy progress(&job, &WordPrintJob::progress);
  ASSERT_TRUE(job.start());
  ASSERT_TRUE(finished.wait(10000));
  QCoreApplication::setApplicationName(name);
  EXPECT_TRUE(finished.at(0).at(0).toBool());
  QStringList texts;
  for (const auto& s : status) texts << s.at(0).toString();
  EXPECT_EQ(texts, (QStringList{"正在创建 姓名为:张三 的病例 的 Word文档!",
                                "姓名为:张三 的病例 的 Word文档 创建完成,现在正在保存!",
                                "姓名为:张三 的病例 的 Word文档 保存完成!",
                                "姓名为:张三 的病例 的 Word文档 正在打印!",
                                "姓名为:张三 的病例 的 Word文档 打印完成! "}));
  EXPECT_EQ(progress.first().at(0).toInt(), 0);
  EXPECT_EQ(progress.last().at(0).toInt(), 0);
  EXPECT_TRUE(fs::exists(case_ / "张三.docx"));
  std::string lp = platform::test::readBytes(dir_ / "lp.log");
  EXPECT_NE(lp.find("-- "), std::string::npos) << lp;
  EXPECT_NE(lp.find("张三.pdf"), std::string::npos) << lp;
  std::string office = platform::test::readBytes(dir_ / "office.log");
  EXPECT_NE(office.find("-env:UserInstallation=file://"), std::string::npos) << office;
  EXPECT_NE(office.find("--headless"), std::string::npos) << office;
  // Under a locale the system lacks, the office program hangs on other names.
  EXPECT_TRUE(std::all_of(office.begin(), office.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      << "every name the office program is handed is ASCII: " << office;
  EXPECT_TRUE(sink_.messages().empty());
}

// The request is over once the document is with the spooler. With no office window shown there
// is nothing to wait for or to close; a shown window is closed after that, its wait included.
TEST_F(WordPrint, HandedOverAtTheSpoolerAndClosedAfterwards) {
  CaseSnapshot p = test::sampleCase(case_);
  p.RptFmt = "A4p0";
  for (const bool show : {false, true}) {
    SCOPED_TRACE(show ? "shown" : "not shown");
    fs::remove(dir_ / "lp.log");
    WordPrintOptions o = options();
    o.show = show;
    o.autoExit = true;
    o.afterPrintWaitMs = 1500;
    o.exitDelaySeconds = 1;
    WordPrintJob job(p, o);
    QSignalSpy handedOver(&job, &WordPrintJob::handedOver);
    QSignalSpy finished(&job, &WordPrintJob::finished);
    QSignalSpy status(&job, &WordPrintJob::status);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(job.start());
    ASSERT_TRUE(handedOver.wait(10000));
    EXPECT_TRUE(handedOver.at(0).at(0).toBool());
    EXPECT_TRUE(fs::exists(dir_ / "lp.log"));
    EXPECT_EQ(status.last().at(0).toString(), "姓名为:张三 的病例 的 Word文档 打印完成! ");
    if (!show) {
      EXPECT_EQ(finished.size(), 1);  // at once
      EXPECT_LT(clock.elapsed(), 1500);
      continue;
    }
    EXPECT_EQ(finished.size(), 0);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_GE(clock.elapsed(), 2500);
    EXPECT_EQ(handedOver.size(), 1);
    EXPECT_EQ(status.last().at(0).toString(),
              " 姓名为:张三 的病例 打印完成!后台运行的Word已成功关闭! ");
    EXPECT_FALSE(job.office().running());
  }
}

TEST_F(WordPrint, PreviewShowsTheDocumentAndAutoExitEndsOnlyThatProcess) {
  CaseSnapshot p = test::sampleCase(case_);
  p.RptFmt = "A4p0";
  WordPrintOptions o = options();
  o.preview = true;
  o.autoExit = true;
  WordPrintJob job(p, o);
  QSignalSpy status(&job, &WordPrintJob::status);
  QSignalSpy finished(&job, &WordPrintJob::finished);
  ASSERT_TRUE(job.start());
  QCoreApplication::processEvents();
  const qint64 pid = job.office().processId();
  ASSERT_GT(pid, 0);
  // The stand-in office starts its child before the job may end it (no events run meanwhile).
  const fs::path childPid = dir_ / "office-child.pid";
  for (int i = 0; i < 500 && platform::test::readBytes(childPid).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_FALSE(platform::test::readBytes(childPid).empty());
  ASSERT_TRUE(finished.wait(10000));
  EXPECT_FALSE(fs::exists(dir_ / "lp.log"));  // previewing prints nothing
  EXPECT_EQ(status.last().at(0).toString(),
            " 姓名为:张三 的病例 打印完成!后台运行的Word已成功关闭! ");
  EXPECT_EQ(status.at(status.size() - 2).at(0).toString(),
            " 姓名为:张三 的病例 打印完成!后台运行的Word将在 0 秒内自动关闭! ");
  EXPECT_FALSE(job.office().running());
  EXPECT_FALSE(OfficeRunner::groupAlive(pid));
  const long child = std::stol(platform::test::readBytes(dir_ / "office-child.pid"));
  EXPECT_FALSE(processRuns(child)) << child;
}

TEST_F(WordPrint, ConversionWithoutOutputFailsAndLeavesNoDocument) {
  // The office program exits 0 when it cannot load the document, and writes nothing.
  writeScript(bin_ / "fake-office", "echo 'Error: source file could not be loaded'\nexit 0\n");
  CaseSnapshot p = test::sampleCase(case_);
  p.RptFmt = "A4p0";
  WordPrintJob job(p, options());
  QSignalSpy finished(&job, &WordPrintJob::finished);
  ASSERT_TRUE(job.start());
  ASSERT_TRUE(finished.wait(10000));
  EXPECT_FALSE(finished.at(0).at(0).toBool());
  ASSERT_EQ(sink_.messages().size(), 1u);
  EXPECT_EQ(sink_.messages()[0].text, "文档转换失败: Error: source file could not be loaded");
  EXPECT_FALSE(fs::exists(case_ / "张三.docx"));
  EXPECT_FALSE(fs::exists(dir_ / "lp.log"));
}

// Each failure says what failed, in Chinese, without the office program's warnings of every run
// (a conversion that outlives its time-out is named as such), and the status bar no longer says
// the report is being printed.
TEST_F(WordPrint, EveryFailureIsNamedAndEndsThePrintingStatus) {
  const char* javaWarning =
      "echo 'Warning: failed to launch javaldx - java may not function correctly'\n";
  struct Case {
    const char* what;
    std::string office;  // the stand-in office program's script (empty: the converting one)
    const char* lp;      // the print spooler's
    int timeoutMs;
    const char* message;
    bool documentKept;
  } cases[] = {
      {"spooler fails", "", "echo 'lp: Error - Printer not found.'\nexit 1\n", 120000,
       "打印失败: lp: Error - Printer not found.", true},
      {"conversion fails",
       std::string(javaWarning) + "echo 'Error: source file could not be loaded'\nexit 1\n",
       "exit 0\n", 120000, "文档转换失败: Error: source file could not be loaded", false},
      {"conversion times out", std::string(javaWarning) + "exec sleep 30\n", "exit 0\n", 300,
       "文档转换超时: 办公软件在 1 秒内没有完成转换,请稍后重新打印!", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sink_.clear();
    if (!c.office.empty()) writeScript(bin_ / "fake-office", c.office);
    writeScript(bin_ / "lp", c.lp);
    CaseSnapshot p = test::sampleCase(case_);
    p.RptFmt = "A4p0";
    WordPrintOptions o = options();
    o.officeTimeoutMs = c.timeoutMs;
    WordPrintJob job(p, o);
    QSignalSpy status(&job, &WordPrintJob::status);
    QSignalSpy finished(&job, &WordPrintJob::finished);
    ASSERT_TRUE(job.start());
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    ASSERT_EQ(sink_.messages().size(), 1u);
    EXPECT_EQ(sink_.messages()[0].text, c.message);
    EXPECT_EQ(status.last().at(0).toString(), "姓名为:张三 的病例 的 Word文档 打印失败!");
    EXPECT_EQ(fs::exists(case_ / "张三.docx"), c.documentKept);
  }
  EXPECT_EQ(WordPrintJob::convertTimedOutMessage(120000),
            "文档转换超时: 办公软件在 120 秒内没有完成转换,请稍后重新打印!");
}

// The programs a print needs are named with what to install when missing; lp's "no default
// printer" (in English, or in CUPS's Chinese) is said in the workstation's words; a preview the
// office cannot show is said, never reported as printed.
TEST_F(WordPrint, MissingProgramsAndPrinterAreSaid) {
  struct Case {
    const char* what;
    std::function<void(WordPrintOptions&)> set;
    std::string message;
    bool documentKept;
  } cases[] = {
      {"office missing",
       [this](WordPrintOptions& o) {
         o.officeProgram = QString::fromStdString((bin_ / "no-office").string());
       },
       WordPrintJob::officeMissingMessage(QString::fromStdString((bin_ / "no-office").string())),
       false},
      {"office missing, shown",
       [](WordPrintOptions& o) {
         o.officeProgram = QStringLiteral("no-such-office");
         o.show = true;
       },
       WordPrintJob::officeMissingMessage(QStringLiteral("no-such-office")), false},
      {"spooler missing",
       [](WordPrintOptions& o) { o.printProgram = QStringLiteral("no-such-lp"); },
       WordPrintJob::spoolerMissingMessage(QStringLiteral("no-such-lp")), true},
      {"no default printer",
       [this](WordPrintOptions&) {
         writeScript(bin_ / "lp", "echo 'lp: Error - No default destination.' >&2\nexit 1\n");
       },
       kNoDefaultPrinterMessage, true},
      {"no default printer, in Chinese",
       [this](WordPrintOptions&) {
         writeScript(bin_ / "lp", "echo 'lp: 错误 - 无默认目标。' >&2\nexit 1\n");
       },
       kNoDefaultPrinterMessage, true},
      {"preview the office cannot show",
       [this](WordPrintOptions& o) {
         fs::remove(bin_ / "libvclplug_genlo.so");
         o.preview = true;
       },
       WordPrintJob::previewCannotShowMessage(
           QString::fromStdString((bin_ / "fake-office").string())),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    sink_.clear();
    fs::remove(case_ / "张三.docx");
    CaseSnapshot p = test::sampleCase(case_);
    p.RptFmt = "A4p0";
    WordPrintOptions o = options();
    c.set(o);
    WordPrintJob job(p, o);
    QSignalSpy status(&job, &WordPrintJob::status);
    QSignalSpy finished(&job, &WordPrintJob::finished);
    job.start();
    ASSERT_TRUE(finished.count() || finished.wait(10000));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    ASSERT_EQ(sink_.messages().size(), 1u);
    EXPECT_EQ(sink_.messages()[0].text, c.message);
    EXPECT_EQ(status.last().at(0).toString(), "姓名为:张三 的病例 的 Word文档 打印失败!");
    EXPECT_EQ(fs::exists(case_ / "张三.docx"), c.documentKept);
    EXPECT_FALSE(fs::exists(dir_ / "office-child.pid"));  // no office window was started
  }
}

// A print that fails ends the office window it started, with the office's own children.
TEST_F(WordPrint, FailedPrintEndsTheOfficeItShowed) {
  writeScript(bin_ / "lp", "sleep 1\necho 'lp: Error - No default destination.' >&2\nexit 1\n");
  CaseSnapshot p = test::sampleCase(case_);
  p.RptFmt = "A4p0";
  WordPrintOptions o = options();
  o.show = true;
  WordPrintJob job(p, o);
  QSignalSpy finished(&job, &WordPrintJob::finished);
  ASSERT_TRUE(job.start());
  const qint64 pid = job.office().processId();
  ASSERT_GT(pid, 0);
  const fs::path childPid = dir_ / "office-child.pid";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !platform::test::readBytes(childPid).empty(); }, 5000));
  ASSERT_TRUE(finished.wait(10000));
  EXPECT_FALSE(finished.at(0).at(0).toBool());
  ASSERT_EQ(sink_.messages().size(), 1u);
  EXPECT_EQ(sink_.messages()[0].text, kNoDefaultPrinterMessage);
  EXPECT_FALSE(OfficeRunner::groupAlive(pid));
  EXPECT_FALSE(processRuns(std::stol(platform::test::readBytes(childPid))));
}

// An office that hangs, both the window it shows and the conversion, each with a child of its
// own: the job that times out, and the job ended while the conversion hangs, leave none of them.
TEST_F(WordPrint, HangingOfficeLeavesNoProcess) {
  const fs::path children = dir_ / "office-children";
  writeScript(bin_ / "fake-office",
              "sleep 30 & echo $! >> " + sh(children.string()) + "\nexec sleep 30\n");
  const auto started = [&] {
    const std::string text = platform::test::readBytes(children);
    return std::count(text.begin(), text.end(), '\n');
  };
  for (const bool endedEarly : {false, true}) {
    SCOPED_TRACE(endedEarly ? "job ended while converting" : "conversion times out");
    fs::remove(children);
    sink_.clear();
    CaseSnapshot p = test::sampleCase(case_);
    p.RptFmt = "A4p0";
    WordPrintOptions o = options();
    o.show = true;
    o.officeTimeoutMs = endedEarly ? 60000 : 500;
    auto job = std::make_unique<WordPrintJob>(p, o);
    QSignalSpy finished(job.get(), &WordPrintJob::finished);
    ASSERT_TRUE(job->start());
    const qint64 shown = job->office().processId();
    ASSERT_GT(shown, 0);
    // The window and the conversion have both started their children.
    ASSERT_TRUE(QTest::qWaitFor([&] { return started() == 2; }, 5000));
    if (endedEarly) {
      job.reset();
    } else {
      ASSERT_TRUE(finished.wait(10000));
      EXPECT_FALSE(finished.at(0).at(0).toBool());
      ASSERT_EQ(sink_.messages().size(), 1u);
      EXPECT_EQ(sink_.messages()[0].text, WordPrintJob::convertTimedOutMessage(500));
      EXPECT_FALSE(OfficeRunner::groupAlive(shown));
    }
    QTest::qWait(200);
    std::istringstream pids(platform::test::readBytes(children));
    for (long pid; pids >> pid;) EXPECT_FALSE(processRuns(pid)) << pid;
  }
}

// The spooler runs in the user's environment: the office's locale override is not applied to it.
TEST_F(WordPrint, SpoolerKeepsTheUsersLocale) {
  platform::test::ScopedEnv all("LC_ALL", nullptr);
  platform::test::ScopedEnv lang("LANG", "xx_YY.UTF-8");  // a locale no system has
  writeScript(bin_ / "lp",
              "echo \"LC_ALL=$LC_ALL LANG=$LANG\" > " + sh((dir_ / "lp-env").string()) + "\n");
  writeScript(bin_ / "fake-office",
              "echo \"LC_ALL=$LC_ALL\" > " + sh((dir_ / "office-env").string()) +
                  "\nfor a; do last=$a; done\n"
                  "out=$(echo \"$*\" | sed 's/.*--outdir \\([^ ]*\\).*/\\1/')\n"
                  "cp \"$last\" \"$out/$(basename \"$last\" .docx).pdf\"\n");
  CaseSnapshot p = test::sampleCase(case_);
  p.RptFmt = "A4p0";
  WordPrintJob job(p, options());
  QSignalSpy finished(&job, &WordPrintJob::finished);
  ASSERT_TRUE(job.start());
  ASSERT_TRUE(finished.wait(10000));
  EXPECT_TRUE(finished.at(0).at(0).toBool());
  EXPECT_EQ(platform::test::readBytes(dir_ / "office-env"), "LC_ALL=C.UTF-8\n");
  EXPECT_EQ(platform::test::readBytes(dir_ / "lp-env"), "LC_ALL= LANG=xx_YY.UTF-8\n");
}

TEST_F(WordPrint, ShownOfficeOutlivesTheJobWithoutAutoExit) {
  CaseSnapshot p = test::sampleCase(case_);
  p.RptFmt = "A4p0";
  WordPrintOptions o = options();
  o.preview = true;
  qint64 pid = 0;
  {
    WordPrintJob job(p, o);
    QSignalSpy finished(&job, &WordPrintJob::finished);
    ASSERT_TRUE(job.start());
    pid = job.office().processId();
    ASSERT_TRUE(finished.wait(10000));
  }
  // The user's window now; it leads its own group once setsid has run.
  EXPECT_TRUE(QTest::qWaitFor([pid] { return OfficeRunner::groupAlive(pid); }, 5000));
  ::kill(static_cast<pid_t>(-pid), SIGKILL);
}

TEST_F(WordPrint, ErrorsStopBeforeAnythingIsWritten) {
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {{"A4p9", "报告格式文件不存在,请确保报告格式正确!"},
               {"A4pX", "'A4pX' is not a valid integer value"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    sink_.clear();
    CaseSnapshot p = test::sampleCase(case_);
    p.RptFmt = c.code;
    WordPrintJob job(p, options());
    EXPECT_FALSE(job.start());
    ASSERT_EQ(sink_.messages().size(), 1u);
    EXPECT_EQ(sink_.messages()[0].text, c.message);
    EXPECT_FALSE(fs::exists(case_ / "张三.docx"));
  }
}

// A row kept from a copied installation names the other program folder's case folder: the
// document goes to, and the pictures come from, this program folder's case folder of that name.
TEST_F(WordPrint, CaseRowOfACopiedInstallationPrintsIntoThisFoldersCase) {
  const test::CopiedInstallation c = test::copiedInstallation(app_, dir_ / "original", 1);
  const CaseSnapshot p = caseSnapshot(c.row, QString::fromStdString(app_.string()));
  const WordReportPlan plan = planWordReport(p, app_.string(), {}).value();
  ASSERT_EQ(plan.fill.pictures.size(), 1u);
  EXPECT_EQ(plan.fill.pictures[0].file, (c.ours / "rpt1.bmp").string());
  WordPrintJob job(p, options());
  QSignalSpy finished(&job, &WordPrintJob::finished);
  ASSERT_TRUE(job.start());
  ASSERT_TRUE(finished.wait(10000));
  EXPECT_TRUE(finished.at(0).at(0).toBool());
  EXPECT_TRUE(fs::exists(c.ours / "张三.docx"));
  EXPECT_TRUE(fs::is_empty(c.theirs));
}

// A row whose folder is not here (a copied installation without its case folder, a Windows
// path): the pictures come from where the row points, the document goes only into this program
// folder's RepImg/<name>; the original folder and the working folder get nothing.
TEST_F(WordPrint, CaseRowWithoutAFolderHerePrintsOnlyIntoThisFoldersRepImg) {
  const fs::path original = dir_ / "original";
  const fs::path ours = app_ / "RepImg" / "20090423101010";
  const fs::path work = dir_ / "work";
  fs::create_directories(work);
  const fs::path cwd = fs::current_path();
  fs::current_path(work);
  struct Case {
    const char* name;
    QString stored;
    std::string picture;  // the slot picture embedded
  } cases[] = {
      {"copied", QString::fromStdString((original / "RepImg" / "20090423101010").string()),
       (original / "RepImg" / "20090423101010" / "rpt1.bmp").string()},
      {"windows", QStringLiteral("D:\\Velmora\\RepImg\\20090423101010"),
       (app_ / "img" / "p1.jpg").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(original);
    fs::remove_all(app_ / "RepImg");
    fs::create_directories(original / "RepImg" / "20090423101010");
    test::writeSlotPictures(original / "RepImg" / "20090423101010", 1);
    const std::string before = folderContents(original);
    CaseRow row;
    row.Name = QStringLiteral("张三");
    row.RptFmt = QStringLiteral("A4p1");
    row.ReportFilePath = c.stored;
    const CaseSnapshot p = caseSnapshot(row, QString::fromStdString(app_.string()));
    const WordReportPlan plan = planWordReport(p, app_.string(), {}).value();
    ASSERT_EQ(plan.fill.pictures.size(), 1u);
    EXPECT_EQ(plan.fill.pictures[0].file, c.picture);
    WordPrintJob job(p, options());
    QSignalSpy finished(&job, &WordPrintJob::finished);
    ASSERT_TRUE(job.start());
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_TRUE(fs::exists(ours / "张三.docx"));
    EXPECT_EQ(folderContents(original), before);
    EXPECT_TRUE(fs::is_empty(work));
  }
  fs::current_path(cwd);
}

TEST_F(WordPrint, OfficeThatHangsIsEndedAfterItsTimeOut) {
  writeScript(bin_ / "hang", "exec sleep 30\n");
  platform::test::writeBytes(dir_ / "x.docx", "PK");
  OfficeRunner runner;
  runner.setOfficeProgram(QString::fromStdString((bin_ / "hang").string()));
  QSignalSpy finished(&runner, &OfficeRunner::finished);
  runner.convert(QString::fromStdString((dir_ / "x.docx").string()), "pdf",
                 QString::fromStdString(dir_.path().string()), 200);
  ASSERT_TRUE(finished.wait(5000));
  EXPECT_FALSE(finished.at(0).at(0).toBool());
  EXPECT_TRUE(runner.timedOut());
  // A document that cannot be read is no time-out.
  runner.convert(QString::fromStdString((dir_ / "missing.docx").string()), "pdf",
                 QString::fromStdString(dir_.path().string()), 200);
  ASSERT_TRUE(finished.wait(5000));
  EXPECT_FALSE(finished.at(1).at(0).toBool());
  EXPECT_FALSE(runner.timedOut());
}

// A locale the system lacks (the office program cannot read non-ASCII file names under it) is
// replaced by C.UTF-8 for the office program; one the system has is kept.
TEST_F(WordPrint, OfficeRunsUnderALocaleTheSystemHas) {
  platform::test::ScopedEnv all("LC_ALL", nullptr);
  const std::pair<const char*, const char*> cases[] = {{"zh_CN.UTF-8", "C.UTF-8"}, {"C.UTF-8", ""}};
  for (const auto& [lang, lcAll] : cases) {
    SCOPED_TRACE(lang);
    platform::test::ScopedEnv language("LANG", lang);
    const locale_t installed = ::newlocale(LC_ALL_MASK, "", nullptr);
    if (installed) ::freelocale(installed);
    if (installed && *lcAll) GTEST_SKIP() << lang << " is installed here";
    EXPECT_EQ(OfficeRunner::environment().value(QStringLiteral("LC_ALL")), lcAll);
    EXPECT_EQ(OfficeRunner::environment().value(QStringLiteral("LANG")), lang);
  }
}

// The Word print road as a fresh system meets it: LANG names a locale that is not installed, the
// application's name is Chinese. The conversion takes its usual time, within the job's time-out.
TEST_F(WordPrint, PrintsUnderAChineseLocaleTheSystemLacks) {
  VELMORA_REQUIRE_TOOLS("soffice", "pdftotext");
  platform::test::ScopedEnv lang("LANG", "zh_CN.UTF-8");
  platform::test::ScopedEnv all("LC_ALL", nullptr);
  const QString name = QCoreApplication::applicationName();
  QCoreApplication::setApplicationName(QStringLiteral("Velmora报告系统"));
  writeScript(bin_ / "lp", "cp \"$2\" " + sh((dir_ / "printed.pdf").string()) + "\n");
  CaseSnapshot p = test::sampleCase(case_);
  p.RptFmt = "A4p1";
  test::writeSlotPictures(case_, 1);
  WordPrintOptions o = options();
  o.officeProgram = QStringLiteral("soffice");
  WordPrintJob job(p, o);
  QSignalSpy finished(&job, &WordPrintJob::finished);
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(job.start());
  ASSERT_TRUE(finished.wait(o.officeTimeoutMs + 10000));
  const qint64 took = clock.elapsed();
  QCoreApplication::setApplicationName(name);
  RecordProperty("print_ms", static_cast<int>(took));
  std::printf("converted and spooled in %lld ms\n", static_cast<long long>(took));
  ASSERT_TRUE(finished.at(0).at(0).toBool())
      << (sink_.messages().empty() ? "" : sink_.messages()[0].text);
  EXPECT_TRUE(sink_.messages().empty());
  std::string text = runTool("pdftotext " + sh((dir_ / "printed.pdf").string()) + " -").out;
  for (const char* value : {"张三", "第一人民医院", "右肺上叶见结节影"})
    EXPECT_NE(text.find(value), std::string::npos) << value << "\n" << text;
}

// The real office program turns a filled document into a page with the case on it.
TEST_F(WordPrint, OfficeConvertsTheFilledDocument) {
  VELMORA_REQUIRE_TOOLS("soffice", "pdftotext");
  CaseSnapshot p = test::sampleCase(case_);
  p.RptFmt = "A4p1";
  p.CName = "张三丰\x01\x1b";  // characters XML cannot hold must not spoil the document
  test::writeSlotPictures(case_, 1);
  WordReportPlan plan = planWordReport(p, app_.string(), "第一人民医院").value();
  ASSERT_TRUE(fillWordTemplate(plan.templatePath, plan.fill, plan.documentPath).succeeded());
  ASSERT_TRUE(convertWithOffice(plan.documentPath));
  std::string text = runTool("pdftotext " + sh((dir_ / "张三.pdf").string()) + " -").out;
  for (const char* value : {"张三", "张三丰", "第一人民医院", "右肺上叶见结节影", "建议随访"})
    EXPECT_NE(text.find(value), std::string::npos) << value << "\n" << text;
}

// The office program prints the report texts of other producers as read, the findings from a
// template whose bookmark starts between table rows.
TEST_F(WordPrint, OfficePrintsReportTextsOfOtherProducers) {
  VELMORA_REQUIRE_TOOLS("soffice", "pdftotext");
  const fs::path tpl = app_ / "rpt" / "A4p0.docx", table = dir_ / "table.docx";
  ASSERT_TRUE(test::writeDocxWithBody(
      tpl, table,
      "<w:p><w:r><w:t>影像所见:</w:t></w:r></w:p><w:tbl><w:tblPr><w:tblW w:w=\"9000\" "
      "w:type=\"dxa\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"9000\"/></w:tblGrid>"
      "<w:bookmarkStart w:id=\"1\" w:name=\"Finding\"/><w:tr><w:tc><w:tcPr><w:tcW "
      "w:w=\"9000\" w:type=\"dxa\"/></w:tcPr><w:p><w:r><w:t>placeholder</w:t></w:r></w:p></w:tc>"
      "</w:tr><w:bookmarkEnd w:id=\"1\"/></w:tbl><w:p><w:r><w:t>诊断意见:</w:t></w:r></w:p>"
      "<w:p><w:bookmarkStart w:id=\"2\" w:name=\"Diagnosis\"/><w:bookmarkEnd w:id=\"2\"/></w:p>"));
  fs::rename(table, tpl);
  // All texts in one document (one office conversion): the even cases as findings, the odd ones
  // as diagnosis, each read from its RTF as printing reads it.
  const auto cases = workstation::test::producerRtfCases();
  CaseSnapshot p = test::sampleCase(case_);
  p.RptFmt = "A4p0";
  p.Finding = cases[0].rtf;
  p.Diagnosis = cases[1].rtf;
  WordReportPlan plan = planWordReport(p, app_.string(), "").value();
  std::string finding[2], diagnosis[2];
  for (size_t i = 0; i < cases.size(); ++i) {
    std::string* read = i % 2 ? diagnosis : finding;
    for (std::string* text : {&read[0], &read[1]})
      if (!text->empty()) *text += '\n';
    read[0] += findingsPlainText(cases[i].rtf);
    read[1] += cases[i].plain;
  }
  EXPECT_EQ(plan.fill.finding, findingsPlainText(cases[0].rtf));
  plan.fill.finding = finding[0];
  plan.fill.diagnosis = diagnosis[0];
  ASSERT_TRUE(fillWordTemplate(plan.templatePath, plan.fill, plan.documentPath).succeeded());
  const fs::path pdf = dir_ / "张三.pdf";
  ASSERT_TRUE(convertWithOffice(plan.documentPath));
  const std::string text = runTool("pdftotext -layout " + sh(pdf.string()) + " -").out;
  EXPECT_EQ(test::paragraphNotPrinted(text, "影像所见", finding[1]), "") << text;
  EXPECT_EQ(test::paragraphNotPrinted(text, "诊断意见", diagnosis[1]), "") << text;
  EXPECT_EQ(text.find("placeholder"), std::string::npos) << text;
}

// Every default Word template prints a typical case (its pictures, a two-line findings text) on
// one page, as the office program lays it out.
TEST_F(WordPrint, EveryDefaultTemplatePrintsATypicalCaseOnOnePage) {
  VELMORA_REQUIRE_TOOLS("soffice", "pdfinfo");
  test::writeSlotPictures(case_, 6);
  const fs::path out = dir_ / "filled";
  fs::create_directories(out);
  std::vector<std::string> names;
  std::string files;
  for (const char* paper : {"A4", "B5", "16K"})
    for (int n = 0; n <= 6; ++n) {
      const std::string format = paper + std::to_string(n).insert(0, "p");
      ASSERT_TRUE(writeDefaultWordTemplate((app_ / "rpt" / (format + ".docx")).string(), paper, n)
                      .succeeded());
      CaseSnapshot p = test::sampleCase(case_);
      p.RptFmt = format;
      p.Finding = test::richEditRtf(
          "肝脏大小形态正常，实质回声均匀，肝内血管走行清晰。\n"
          "胆囊大小正常，壁光滑，腔内未见异常回声。");
      const WordReportPlan plan = planWordReport(p, app_.string(), "第一人民医院").value();
      ASSERT_TRUE(fillWordTemplate(plan.templatePath, plan.fill, plan.documentPath).succeeded());
      const fs::path named = out / (format + ".docx");
      fs::rename(plan.documentPath, named);
      names.push_back(format);
      files += " " + sh(named.string());
    }
  const auto converted =
      runTool("env HOME=" + sh((dir_ / "office-home").string()) +
              " soffice --headless --convert-to pdf --outdir " + sh(out.string()) + files);
  ASSERT_EQ(converted.exitCode, 0) << converted.out;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string info = runTool("pdfinfo " + sh((out / (name + ".pdf")).string())).out;
    EXPECT_NE(info.find("\nPages:           1\n"), std::string::npos) << info;
  }
}

}  // namespace
}  // namespace velmora::workstation::print
