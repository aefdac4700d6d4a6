// The workstation on a real desktop (Xvfb with openbox, clicked with xdotool), set up as the
// program sets itself up, under the locale named by LANG (the tests run under C.UTF-8 and under
// zh_CN.UTF-8, which the machine may lack): the desktop opener's failure is said, the calendars
// are Chinese, --help prints the usage, one case per double click on "新病例", the stills in view
// after capturing, one gap message when printing, exports open in the home folder.
#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStyleOptionToolButton>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "command_line.h"
#include "docx_filler.h"
#include "office_runner.h"
#include "print_view_form.h"
#include "program_setup.h"
#include "qt/winmsg.h"
#include "report_layout.h"
#include "template_print.h"
#include "testing/fake_desktop_services.h"
#include "word_print_job.h"
#include "word_report.h"
#include "workstation/core/settings.h"
#include "workstation/ui/page_control.h"
#include "workstation/ui/tmyimage.h"
#include "workstation_actions.h"
#include "x11_form_test.h"

namespace velmora::workstation::test {
namespace {

namespace fs = std::filesystem;
using velmora::test::quoted;
using velmora::test::runTool;
using velmora::test::StdErr;

bool hasLatinLetters(const QString& text) {
  return text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")));
}

class DesktopTest : public X11FormTest {
 protected:
  void SetUp() override {
    VELMORA_REQUIRE_X_DISPLAY();
    static const bool chinese = (useChineseUi(), true);  // as the program starts
    (void)chinese;
    // This library's own print actions: the tests below reach into their preview windows.
    hooks = printAndSearchHooks([](std::string&) { return print::makePrintActions(); });
    writeHandOver("PatientID=P1\r\nStudyUID=5.5\r\nModality=MR\r\n");
  }
  void TearDown() override { qDeleteAll(previews()); }

  static QList<print::TPrintViewForm*> previews() {
    QList<print::TPrintViewForm*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<print::TPrintViewForm*>(w)) found << p;
    return found;
  }

  QAction* printItem(const QString& text) {
    for (QToolBar* bar : form->findChildren<QToolBar*>())
      if (QAction* print = action(bar, QStringLiteral("打印")); print && print->menu())
        return action(print->menu(), text);
    return nullptr;
  }
  // A still of the case folder, made as the capture library makes them.
  QString writeStill(const QString& name, QColor colour) {
    QImage still(320, 240, QImage::Format_RGB32);
    still.fill(colour);
    const QString file = form->caseDir() + '/' + name;
    EXPECT_TRUE(still.save(file, "JPG"));
    return file;
  }

  // "打印" on the tool bar, then `text` in its menu: two real clicks. The button's menu runs a
  // loop of its own, so the second click is made from within it.
  void choosePrintItem(const QString& text) {
    QAction* item = printItem(text);
    ASSERT_TRUE(item);
    clickInPrintMenu(
        [item](QMenu* menu) { return menu->mapToGlobal(menu->actionGeometry(item).center()); });
  }
  // Opens the "打印" menu with a real click, then clicks where `at` says (global coordinates).
  void clickInPrintMenu(const std::function<QPoint(QMenu*)>& at) {
    QToolButton* button = printButton();
    ASSERT_TRUE(button);
    bool clicked = false;
    QTimer::singleShot(800, form.get(), [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      const QPoint g = at(menu);
      clicked = velmora::test::xdotool("mousemove --sync " + std::to_string(g.x()) + " " +
                                       std::to_string(g.y()) + " click 1")
                    .exitCode == 0;
    });
    click(button);
    settle();
    ASSERT_TRUE(clicked);
  }
  QToolButton* printButton() {
    for (QToolButton* button : form->findChildren<QToolButton*>())
      if (button->defaultAction() && button->defaultAction()->text() == QStringLiteral("打印") &&
          button->isVisible())
        return button;
    return nullptr;
  }
  // A stand-in office program and print spooler on PATH: the office logs its arguments,
  // "converts" by copying after `convertSeconds`, and "shows" a document by waiting with a child
  // of its own (as soffice runs soffice.bin), recording both process ids; it counts as an office
  // with a window system unless `windows` is false. The spooler runs `lpBody`.
  void fakeOffice(const fs::path& bin, int convertSeconds, const std::string& lpBody,
                  bool windows = true) {
    const std::string dir = quoted(bin.string());
    platform::test::writeBytes(bin / "soffice",
                               "#!/bin/sh\necho \"$@\" >> " + dir +
                                   "/office.log\nfor a; do last=$a; done\n"
                                   "case \"$*\" in *--convert-to*) sleep " +
                                   std::to_string(convertSeconds) +
                                   "; out=$(echo \"$*\" | sed 's/.*--outdir \\([^ ]*\\).*/\\1/');"
                                   " cp \"$last\" \"$out/$(basename \"$last\" .docx).pdf\";;"
                                   " *) sleep 60 & echo $! >> " +
                                   dir + "/shown.pids; echo $$ >> " + dir +
                                   "/shown.pids; exec sleep 60;; esac\n");
    platform::test::writeBytes(bin / "lp",
                               "#!/bin/sh\necho \"$@\" >> " + dir + "/lp.log\n" + lpBody);
    for (const char* program : {"soffice", "lp"})
      fs::permissions(bin / program, fs::perms::owner_all);
    if (windows) platform::test::writeBytes(bin / "libvclplug_genlo.so", "");
    fs::create_directories(folder.dir / "rpt");
    ASSERT_TRUE(print::writeDefaultWordTemplate((folder.dir / "rpt/A4p0.docx").string(), "A4", 0)
                    .succeeded());
  }
  static int lines(const fs::path& file) {
    const std::string text = platform::test::readBytes(file);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }
  // Whether a process of these ids still runs (a zombie does not).
  static bool anyRuns(const std::string& pids) {
    std::istringstream in(pids);
    for (long pid; in >> pid;) {
      const std::string stat = platform::test::readBytes("/proc/" + std::to_string(pid) + "/stat");
      const size_t close = stat.rfind(')');
      if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z')
        return true;
    }
    return false;
  }

  platform::FakeFileDialogs dialogs;
};

// "修改报告格式(&F)" where the desktop has no program for the template: xdg-open starts, says "no
// method available" and exits 3. The user is told, not left with a button that seems dead.
TEST_F(DesktopTest, TemplateEditorTheDesktopCannotOpenIsSaid) {
  TempDir bin;
  platform::test::writeBytes(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " +
                                                   quoted((bin / "opened").string()) +
                                                   "\necho \"xdg-open: no method available for "
                                                   "opening '$1'\" >&2\nexit 3\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  ScopedEnv path("PATH", bin.path().string() + ":" + std::getenv("PATH"));
  platform::QtUrlOpener opener;
  platform::FakeFileDialogs noDialogs;
  platform::ScopedDesktopServices services(noDialogs, opener);
  auto& f = showForm();
  chooseMenu(QStringLiteral("设置(&S)"), QStringLiteral("系统设置&S"));
  ASSERT_EQ(f.ui().MainRepPageControl->currentWidget(), f.ui().SysSetSheet);
  click(button(f.ui().SysSetSheet, QStringLiteral("修改报告格式(&F)")));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !sink.messages().empty(); }, 10000));
  const std::string templateFile = print::reportTemplatePath(f.appPath().toStdString(), "A4");
  EXPECT_EQ(platform::test::readBytes(bin / "opened"), templateFile + "\n");
  EXPECT_EQ(messageTexts(),
            std::vector<std::string>{print::editTemplateFailedMessage(templateFile)});
}

// The date picker's calendar speaks Chinese whatever LANG says.
TEST_F(DesktopTest, CalendarIsChinese) {
  auto& f = showForm();
  QDateEdit* date = f.ui().StudyDate;
  ASSERT_TRUE(date->isVisible());
  ASSERT_FALSE(date->visibleRegion().isEmpty());
  click(date, QPoint(date->width() - 7, date->height() / 2));  // the drop-down arrow
  QPointer<QWidget> popup = QApplication::activePopupWidget();
  ASSERT_TRUE(popup);
  auto* calendar = popup->findChild<QCalendarWidget*>();
  ASSERT_TRUE(calendar && calendar->isVisible());
  auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
  ASSERT_TRUE(month);
  EXPECT_EQ(month->text(),
            QLocale(QLocale::Chinese, QLocale::China).standaloneMonthName(calendar->monthShown()));
  EXPECT_FALSE(hasLatinLetters(month->text())) << month->text().toStdString();
  // The day names over the columns.
  auto* days = calendar->findChild<QTableView*>();
  ASSERT_TRUE(days);
  int named = 0;
  for (int column = 0; column < days->model()->columnCount(); ++column) {
    const QString day = days->model()->index(0, column).data().toString();
    EXPECT_FALSE(hasLatinLetters(day)) << day.toStdString();
    named += day.isEmpty() ? 0 : 1;
  }
  EXPECT_EQ(named, 7);
  popup->close();
}

// --help and -h print the usage and end; an unknown option is refused with it. Neither starts the
// program (which would stop at its message boxes).
TEST_F(DesktopTest, HelpPrintsTheUsage) {
  const std::string program = quoted(VELMORA_REPORT);
  for (const char* flag : {"--help", "-h"}) {
    SCOPED_TRACE(flag);
    const auto run = runTool("timeout 20 " + program + " " + flag, StdErr::Discard);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, kUsage);
  }
  // What it writes to its standard error alone.
  const auto refused =
      runTool("(timeout 20 " + program + " --bogus 2>&1 >/dev/null)", StdErr::Discard);
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.out, std::string("VelmoraReport: unknown option --bogus\n") + kUsage);
}

TEST(CommandLine, OptionsAndRefusals) {
  struct Case {
    std::vector<const char*> args;
    std::string appPath, snapshot, error;
    bool initDb = false, help = false;
  } cases[] = {
      {{}, "", "", ""},
      {{"--app-path", "/opt/velmora", "--init-db"}, "/opt/velmora", "", "", true},
      {{"--snapshot", "out/a"}, "", "out/a", ""},
      {{"-h"}, "", "", "", false, true},
      {{"--help", "--bogus"}, "", "", "unknown option --bogus", false, true},
      {{"--bogus"}, "", "", "unknown option --bogus"},
      {{"extra"}, "", "", "unexpected argument extra"},
      {{"--app-path"}, "", "", "--app-path needs a value"},
      // Qt's own options pass.
      {{"-platform", "xcb", "--style=fusion", "-reverse", "--app-path", "a"}, "a", "", ""},
      {{"-style"}, "", "", "-style needs a value"},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv{"VelmoraReport"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(argv.size() > 1 ? argv[1] : "(none)");
    const CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.appPath, c.appPath);
    EXPECT_EQ(line.snapshot, c.snapshot);
    EXPECT_EQ(line.initDb, c.initDb);
    EXPECT_EQ(line.help, c.help);
    EXPECT_EQ(line.error, c.error);
  }
}

// A double click on "新病例" makes one case and keeps the findings a new case carries over.
TEST_F(DesktopTest, DoubleClickOnNewCaseMakesOneCase) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  auto& f = showForm();
  f.ui().jc_sj->setPlainText(QStringLiteral("右肺上叶见结节影"));
  const int before = std::stoi(sqlite3(folder.reportDb(), "select count(*) from study"));
  QToolButton* newCase = toolButton(f.ui().newCaseAction);
  ASSERT_TRUE(newCase);
  click(newCase, newCase->rect().center(), 2);
  settle(1000);
  EXPECT_EQ(std::stoi(sqlite3(folder.reportDb(), "select count(*) from study")), before + 1);
  EXPECT_EQ(f.ui().jc_sj->toPlainText(), QStringLiteral("右肺上叶见结节影"));
  EXPECT_TRUE(f.currentStudyUid().startsWith('D')) << f.currentStudyUid().toStdString();
  // A click after the double click is over makes the next case.
  settle(QApplication::doubleClickInterval());
  click(newCase, newCase->rect().center() + QPoint(3, 0));  // a pointer that moves (--sync)
  EXPECT_EQ(std::stoi(sqlite3(folder.reportDb(), "select count(*) from study")), before + 2);
}

// When the capture window closes, the series panel opens on the new stills.
TEST_F(DesktopTest, StillsAreInViewWhenTheCaptureWindowCloses) {
  auto& f = showForm();
  ASSERT_EQ(f.ui().LeftPanel->width(), 0);  // the show sequence closes the panel
  for (int i = 0; i < 2; ++i)
    writeStill(QStringLiteral("C2601011010101%1.jpg").arg(i), QColor(60 * i, 90, 160));
  ASSERT_TRUE(platform::postMessage(capture.notifyWindow, kWmVideoCapClosed, 0, 0));
  settle();
  EXPECT_EQ(f.ui().LeftPanel->width(), 252);
  EXPECT_TRUE(f.ui().showHideLeftPanel->isChecked());
  EXPECT_EQ(f.ui().LeftPC->currentIndex(), 1);
  const auto thumbnails = f.ui().Image_boxContents->findChildren<Tmyimage*>();
  ASSERT_EQ(thumbnails.size(), 2);
  for (Tmyimage* t : thumbnails) EXPECT_FALSE(t->visibleRegion().isEmpty());
}

// "常规打印" with slots 1 and 3 filled: the save names the gap, and printing stops there.
TEST_F(DesktopTest, TemplatePrintNamesAGapOnce) {
  auto& f = showForm();
  f.fillSlotFromStill(1, writeStill(QStringLiteral("a.jpg"), Qt::red));
  f.fillSlotFromStill(3, writeStill(QStringLiteral("b.jpg"), Qt::blue));
  sink.clear();
  QAction* print = printItem(QStringLiteral("常规打印"));
  ASSERT_TRUE(print);
  print->trigger();
  settle();
  EXPECT_EQ(messageTexts(), std::vector<std::string>{print::slotGapMessage(2)});
}

// Without a desktop folder the preview's exports open in the home folder, not the working one.
TEST_F(DesktopTest, ExportsOpenInTheHomeFolderWithoutADesktop) {
  TempDir home;
  ScopedEnv homeVariable("HOME", home.path().string());
  ScopedEnv config("XDG_CONFIG_HOME", (home / "config").string());
  fs::create_directories(folder.dir / "rpt");
  fs::copy_file(VELMORA_SOURCE_DIR "/workstation/rpt/A4p6.fr3", folder.dir / "rpt/A4p6.fr3");
  platform::QtUrlOpener opener;
  platform::ScopedDesktopServices services(dialogs, opener);
  auto& f = showForm();
  f.fillSlotFromStill(1, writeStill(QStringLiteral("a.jpg"), Qt::red));
  printItem(QStringLiteral("常规打印"))->trigger();
  settle();
  ASSERT_EQ(previews().size(), 1);
  QPointer<print::TPrintViewForm> preview = previews().first();
  preview->exportTo(print::ExportFormat::Pdf);  // cancelled
  ASSERT_EQ(dialogs.requests().size(), 1u);
  EXPECT_EQ(dialogs.requests()[0].options.initialFolder, home.path().string());
}

// The print actions of the program come from the print module, loaded at the first print: its
// preview exports the open case to PDF through the program's own file dialogs.
TEST_F(DesktopTest, TemplatePrintThroughThePrintModuleExportsThePdf) {
  VELMORA_REQUIRE_TOOLS("pdftotext");
  writeHandOver("PatientID=P1\r\nPatientName=\xc0\xee\xcb\xc4\r\nStudyUID=5.5\r\nModality=MR\r\n");
  fs::create_directories(folder.dir / "rpt");
  fs::copy_file(VELMORA_SOURCE_DIR "/workstation/rpt/A4p6.fr3", folder.dir / "rpt/A4p6.fr3");
  TempDir out;
  const fs::path pdf = out / "report.pdf";
  dialogs.scriptAnswer(pdf.string());
  platform::FakeUrlOpener opener;
  platform::ScopedDesktopServices services(dialogs, opener);
  hooks = printAndSearchHooks(printModule(QStringLiteral(PRINT_MODULE)));
  auto& f = showForm();
  f.fillSlotFromStill(1, writeStill(QStringLiteral("a.jpg"), Qt::red));
  printItem(QStringLiteral("常规打印"))->trigger();
  settle();
  EXPECT_TRUE(previews().isEmpty());  // the module's window class is its own
  QPointer<QWidget> preview;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == QStringLiteral("打印预览")) preview = w;
  ASSERT_TRUE(preview);
  QAction* toPdf = nullptr;
  for (QAction* a : preview->findChildren<QAction*>())
    if (a->text() == QStringLiteral("导出到PDF文档")) toPdf = a;
  ASSERT_TRUE(toPdf);
  toPdf->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !preview; }, 5000));  // closes after exporting
  ASSERT_EQ(dialogs.requests().size(), 1u);
  const std::string text = runTool("pdftotext " + quoted(pdf.string()) + " -").out;
  EXPECT_NE(text.find("李四"), std::string::npos) << text;
  EXPECT_NE(text.find(f.settings().hospitalName.toStdString()), std::string::npos) << text;
  EXPECT_TRUE(sink.messages().empty()) << messageTexts().front();
}

// A print module that cannot be had is told on every print action, with the loader's reason;
// nothing is printed and the window goes on. The report is saved first, as printing does.
TEST_F(DesktopTest, PrintModuleThatCannotBeLoadedIsSaid) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  int edits = 0;
  const struct {
    const char* what;
    std::string file;
    const char* reason;
  } cases[] = {
      {"missing", (folder.dir / "lib/libVelmoraPrint.so").string(), "No such file"},
      {"not a print module", SORVANE_LIBRARY, "not a print module"},
      {"another version", OTHER_VERSION_PRINT_MODULE, "not a print module of this program version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hooks = printAndSearchHooks(printModule(QString::fromStdString(c.file)));
    auto& f = showForm();
    sink.clear();
    for (const char* item : {"常规打印", "World打印"}) {
      const std::string edit = "Edit" + std::to_string(++edits);
      f.ui().jc_sj->setPlainText(QString::fromStdString(edit));
      printItem(QString::fromUtf8(item))->trigger();
      EXPECT_EQ(sqlite3(folder.reportDb(),
                        "select count(*) from study where StudyUID = '5.5' and "
                        "Finding like '%" +
                            edit + "%'"),
                "1")
          << item << " did not save the report";
    }
    settle();
    const std::vector<std::string> said = messageTexts();
    ASSERT_EQ(said.size(), 2u);
    for (const std::string& text : said) {
      EXPECT_EQ(text.rfind(kPrintModuleMissingMessage, 0), 0u) << text;
      EXPECT_NE(text.find(c.file), std::string::npos) << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
    EXPECT_TRUE(f.isVisible());
    for (QWidget* w : QApplication::topLevelWidgets())
      EXPECT_FALSE(w->isVisible() && w->windowTitle() == QStringLiteral("打印预览"));
  }
}

// "World打印" that fails (the usual case: no default printer) ends the office window it started,
// and the office's own child, before the failure is told.
TEST_F(DesktopTest, FailedWordPrintLeavesNoOfficeProcess) {
  TempDir bin;
  fakeOffice(bin.path(), 0, "echo 'lp: Error - No default destination.' >&2\nexit 1\n");
  ScopedEnv path("PATH", bin.path().string() + ":" + std::getenv("PATH"));
  auto& f = showForm();
  ASSERT_FALSE(f.settings().notShowWord);  // the office window is shown by default
  sink.clear();
  choosePrintItem(QStringLiteral("World打印"));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !sink.messages().empty(); }, 20000));
  EXPECT_EQ(messageTexts(), std::vector<std::string>{print::kNoDefaultPrinterMessage});
  const std::string shown = platform::test::readBytes(bin / "shown.pids");
  EXPECT_FALSE(shown.empty());
  EXPECT_FALSE(anyRuns(shown)) << shown;
  EXPECT_EQ(f.ui().SB->text(), QStringLiteral("姓名为: 的病例 的 Word文档 打印失败!"));
  // The next case starts without the last one's failure.
  settle(QApplication::doubleClickInterval());
  f.ui().newCaseAction->trigger();
  EXPECT_EQ(f.ui().SB->text(), QString());
}

// The installed office (without a window system here) and the real spooler: whatever the print's
// outcome, no process of the office programs the job started is left.
TEST_F(DesktopTest, WordPrintWithTheInstalledOfficeLeavesNoProcess) {
  VELMORA_REQUIRE_TOOLS("soffice", "lp");
  fs::create_directories(folder.dir / "rpt");
  ASSERT_TRUE(print::writeDefaultWordTemplate((folder.dir / "rpt/A4p0.docx").string(), "A4", 0)
                  .succeeded());
  auto& f = showForm();
  sink.clear();
  // The process groups of every program the job runs, seen while they run.
  std::set<qint64> groups;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (auto* job : f.findChildren<print::WordPrintJob*>()) {
      QList<const print::OfficeRunner*> runners{&job->office()};
      for (auto* runner : job->findChildren<print::OfficeRunner*>()) runners << runner;
      for (const print::OfficeRunner* runner : runners)
        if (runner->processId() > 0) groups.insert(runner->processId());
    }
  });
  watch.start(5);
  printItem(QStringLiteral("World打印"))->trigger();
  // Done: told of a failure, or the last step's status.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return !sink.messages().empty() || f.ui().SB->text().contains(QStringLiteral("打印完成"));
      },
      180000));
  watch.stop();
  ASSERT_FALSE(groups.empty()) << "the office program was started";
  settle(1000);
  for (const qint64 group : groups) EXPECT_FALSE(print::OfficeRunner::groupAlive(group)) << group;
}

// "World打印" chosen again while the first job converts prints once; so does a double click on
// "修改报告格式(&F)" open the template once.
TEST_F(DesktopTest, RepeatedRequestsRunOnce) {
  TempDir bin;
  fakeOffice(bin.path(), 6, "exit 0\n");
  platform::test::writeBytes(
      bin / "xdg-open", "#!/bin/sh\necho \"$1\" >> " + quoted((bin / "opened").string()) + "\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  ScopedEnv path("PATH", bin.path().string() + ":" + std::getenv("PATH"));
  platform::QtUrlOpener opener;
  platform::ScopedDesktopServices services(dialogs, opener);
  // Printed without the office window.
  WorkstationSettings settings;
  settings.notShowWord = true;
  settings.autoExitWord = false;
  ASSERT_TRUE(saveWorkstationSettings(settings).succeeded());
  auto& f = showForm();
  sink.clear();
  choosePrintItem(QStringLiteral("World打印"));
  choosePrintItem(QStringLiteral("World打印"));  // while the first converts
  EXPECT_EQ(f.ui().SB->text(), QString::fromUtf8(print::kWordPrintIgnoredStatus));
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(bin / "lp.log"); }, 20000));
  settle(4000);
  EXPECT_EQ(lines(bin / "lp.log"), 1);
  EXPECT_EQ(lines(bin / "office.log"), 1);
  EXPECT_EQ(messageTexts(), std::vector<std::string>{});

  chooseMenu(QStringLiteral("设置(&S)"), QStringLiteral("系统设置&S"));
  QPushButton* format = button(f.ui().SysSetSheet, QStringLiteral("修改报告格式(&F)"));
  ASSERT_TRUE(format);
  click(format, format->rect().center(), 2);
  settle(1000);
  EXPECT_EQ(lines(bin / "opened"), 1);
}

// "World打印" right after a print has gone to the spooler: a reprint of the case, and the next
// patient's print (which saves first), each save and print, with the office shown or, as the
// office without a window system, not; the next patient's status line starts empty.
TEST_F(DesktopTest, WordPrintRightAfterAPrintSavesAndPrints) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  for (const bool windows : {false, true}) {
    SCOPED_TRACE(windows ? "office shown" : "office without windows");
    TempDir bin;
    fakeOffice(bin.path(), 0, "exit 0\n", windows);
    ScopedEnv path("PATH", bin.path().string() + ":" + std::getenv("PATH"));
    writeHandOver(
        "PatientID=P1\r\nPatientName=\xc0\xee\xcb\xc4\r\nStudyUID=5.5\r\nModality=MR\r\n");
    auto& f = showForm();
    ASSERT_TRUE(f.settings().autoExitWord);  // the office is closed 6 + 10 s after printing
    sink.clear();
    // With the spooler, and the job told so.
    const auto printed = [&](int times) {
      return QTest::qWaitFor(
          [&] {
            return fs::exists(bin / "lp.log") && lines(bin / "lp.log") >= times &&
                   f.ui().SB->text().contains(QStringLiteral("打印完成"));
          },
          20000);
    };
    const auto savedFinding = [&](const char* text) {
      return sqlite3(folder.reportDb(), "select count(*) from study where StudyUID = '" +
                                            f.currentStudyUid().toStdString() +
                                            "' and Finding like '%" + text + "%'");
    };
    const auto print = [&](const char* finding) {
      settle(QApplication::doubleClickInterval());
      f.ui().jc_sj->setPlainText(QString::fromLatin1(finding));
      choosePrintItem(QStringLiteral("World打印"));
    };
    print("FirstPrint");
    ASSERT_TRUE(printed(1));
    print("Reprint");
    EXPECT_TRUE(printed(2)) << f.ui().SB->text().toStdString();
    EXPECT_EQ(savedFinding("Reprint"), "1");
    // The next patient.
    settle(QApplication::doubleClickInterval());
    f.ui().newCaseAction->trigger();
    EXPECT_EQ(f.ui().SB->text(), QString());
    print("NextPatient");
    EXPECT_TRUE(printed(3)) << f.ui().SB->text().toStdString();
    EXPECT_EQ(savedFinding("NextPatient"), "1");
    EXPECT_EQ(f.ui().SB->text(), QString::fromStdString(print::wordStatusPrinted("")));
    if (windows) {
      // The first patient's office windows are closed while the next patient is open: the
      // status line stays the next patient's.
      const QString closing = QString::fromStdString(print::wordStatusClosingIn("", 10));
      bool firstPatient = false;
      EXPECT_TRUE(QTest::qWaitFor(
          [&] {
            firstPatient = firstPatient || f.ui().SB->text().contains(QStringLiteral("李四"));
            return f.ui().SB->text() == closing;
          },
          10000))
          << f.ui().SB->text().toStdString();
      EXPECT_FALSE(firstPatient);
    }
    EXPECT_EQ(messageTexts(), std::vector<std::string>{});
    form.reset();
  }
}

// A print still converting when the next patient is opened: its steps and its end do not reach
// the next patient's status bar, which starts with an empty line and an empty progress.
TEST_F(DesktopTest, APrintInFlightLeavesNothingOnTheNextPatientsStatusBar) {
  TempDir bin;
  fakeOffice(bin.path(), 3, "exit 0\n");
  ScopedEnv path("PATH", bin.path().string() + ":" + std::getenv("PATH"));
  auto& f = showForm();
  sink.clear();
  choosePrintItem(QStringLiteral("World打印"));
  ASSERT_GT(f.ui().SBProg->value(), 0);
  settle(QApplication::doubleClickInterval());
  f.ui().newCaseAction->trigger();
  EXPECT_EQ(f.ui().SB->text(), QString());
  EXPECT_EQ(f.ui().SBProg->value(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(bin / "lp.log"); }, 20000));
  settle(500);
  EXPECT_EQ(f.ui().SB->text(), QString());
  EXPECT_EQ(f.ui().SBProg->value(), 0);
}

// "World打印" with no case open says so.
TEST_F(DesktopTest, WordPrintWithoutACaseIsSaid) {
  writeHandOver("PatientID=\r\nStudyUID=\r\n");
  auto& f = showForm();
  ASSERT_TRUE(f.currentStudyUid().isEmpty());
  sink.clear();
  choosePrintItem(QStringLiteral("World打印"));
  EXPECT_EQ(messageTexts(), std::vector<std::string>{kNoCaseToPrintMessage});
}

// The "打印" tool button is drawn flat again once its menu has closed away from it.
TEST_F(DesktopTest, PrintButtonIsNotLeftRaised) {
  auto& f = showForm();
  QToolButton* button = printButton();
  ASSERT_TRUE(button);
  // Closed by a click on the patient page, away from the button.
  QWidget* page = f.ui().PatinInfoPanel;
  clickInPrintMenu([page](QMenu*) { return page->mapToGlobal(QPoint(5, page->height() - 5)); });
  ASSERT_FALSE(QApplication::activePopupWidget());
  settle();
  QStyleOptionToolButton option;
  option.initFrom(button);
  EXPECT_FALSE(button->underMouse());
  EXPECT_FALSE(button->isDown());
  EXPECT_FALSE(option.state & QStyle::State_MouseOver);
}

// Tab on the patient page goes row by row, left to right, as the fields are drawn.
TEST_F(DesktopTest, TabFollowsThePatientPageRowByRow) {
  auto& f = showForm();
  const auto& ui = f.ui();
  const std::vector<QWidget*> order = {
      ui.BaoGaoTitle_CmBx,  ui.PatientName_Edit,  ui.Cname_edit,        ui.Sex_Cmbx,
      ui.Age_Edit,          ui.Binglihao_edit,    ui.FangSheHao_Edit,   ui.ZhuYuanNum_Edit,
      ui.BedNum_edit,       ui.StudyDate,         ui.SongJianPart_CmBx, ui.SonnJianyiShi_CmBx,
      ui.JianChaSheBei_Cmx, ui.JianChaBuWei_CmBx, ui.JianChaFa_CmBx,    ui.ReportDoctor_Cbx,
      ui.ShenHeDoctor_cbx};
  // The field that holds the focus (an editable list's or a date's own line edit counts).
  const auto focused = [&]() -> QWidget* {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
      if (std::find(order.begin(), order.end(), w) != order.end()) return w;
    return nullptr;
  };
  click(ui.BaoGaoTitle_CmBx, QPoint(10, ui.BaoGaoTitle_CmBx->height() / 2));
  ASSERT_EQ(focused(), order[0]);
  const auto tab = [] {
    ASSERT_EQ(velmora::test::xdotool("key --clearmodifiers Tab").exitCode, 0);
    settle(150);
  };
  for (size_t i = 1; i < order.size(); ++i) {
    tab();
    // Tab steps through the date's own parts (year, month, day) first.
    for (int part = 0; part < 3 && focused() == ui.StudyDate && order[i] != ui.StudyDate; ++part)
      tab();
    EXPECT_EQ(focused(), order[i]) << "after field " << i << ": "
                                   << (focused() ? focused()->objectName().toStdString() : "none");
  }
}

// Tab goes only to what is shown: with the series panel, the template library and its content
// panel closed, the chain from the last patient field round to it again stays on shown controls.
TEST_F(DesktopTest, TabSkipsTheClosedPanels) {
  auto& f = showForm();
  const auto& ui = f.ui();
  ASSERT_EQ(ui.LeftPanel->width(), 0);
  ASSERT_EQ(ui.ModelPanel->width(), 0);
  ASSERT_EQ(ui.Mod_NeiRongPanel->height(), 0);
  click(ui.ShenHeDoctor_cbx, QPoint(10, ui.ShenHeDoctor_cbx->height() / 2));
  QWidget* start = QApplication::focusWidget();
  ASSERT_TRUE(start);
  // Some of it on the screen, within ancestors that have room.
  const auto shown = [](QWidget* w) {
    for (QWidget* p = w; p; p = p->parentWidget())
      if (p->width() <= 0 || p->height() <= 0) return false;
    return !w->visibleRegion().isEmpty();
  };
  const auto name = [](QWidget* w) {
    std::string text = w->metaObject()->className();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text += " " + b->text().toStdString();
    for (; w; w = w->parentWidget())
      if (!w->objectName().isEmpty()) return text + " in " + w->objectName().toStdString();
    return text;
  };
  int steps = 0;
  for (; steps < 80; ++steps) {
    ASSERT_EQ(velmora::test::xdotool("key --clearmodifiers Tab").exitCode, 0);
    settle(100);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    if (focus == start) break;
    EXPECT_TRUE(shown(focus)) << "Tab " << steps + 1 << ": " << name(focus);
  }
  EXPECT_LT(steps, 80) << "Tab comes round to the last patient field again";
}

// Alt+I and Alt+M, the mnemonics of the dock buttons, open and close their panels.
TEST_F(DesktopTest, AltIAndAltMOpenTheDockPanels) {
  auto& f = showForm();
  ASSERT_EQ(f.ui().LeftPanel->width(), 0);
  ASSERT_EQ(f.ui().ModelPanel->width(), 0);
  const auto key = [](const char* keys) {
    ASSERT_EQ(velmora::test::xdotool(std::string("key --clearmodifiers ") + keys).exitCode, 0);
    settle();
  };
  key("alt+i");
  EXPECT_EQ(f.ui().LeftPanel->width(), 252);
  EXPECT_TRUE(f.ui().showHideLeftPanel->isChecked());
  key("alt+m");
  EXPECT_EQ(f.ui().ModelPanel->width(), 190);
  EXPECT_TRUE(f.ui().Action_ModelShow->isChecked());
  key("alt+i");
  key("alt+m");
  EXPECT_EQ(f.ui().LeftPanel->width(), 0);
  EXPECT_EQ(f.ui().ModelPanel->width(), 0);
}

// A font size outside 6..72 is refused with a message and not saved; a large size keeps the
// window within the screen, and going back to 12 returns it to its designed height with the
// patient page in view, whatever page was shown at the large size.
TEST_F(DesktopTest, FontSizeIsCheckedAndTheWindowRefits) {
  auto& f = showForm();
  const QRect screen = f.screen()->availableGeometry();
  const int designedHeight = f.height();
  const auto settingsPage = [&] {
    chooseMenu(QStringLiteral("设置(&S)"), QStringLiteral("系统设置&S"));
    ASSERT_EQ(f.ui().MainRepPageControl->currentWidget(), f.ui().SysSetSheet);
  };
  const auto saveSize = [&](const char* size) {
    f.ui().CbxFontSize->setCurrentText(QString::fromLatin1(size));
    sink.clear();
    click(button(f.ui().SysSetSheet, QStringLiteral("保存(&S)")));
    settle();
  };
  const auto back = [&] {
    click(button(f.ui().SysSetSheet, QStringLiteral("返回(&B)")));
    ASSERT_EQ(f.ui().MainRepPageControl->currentWidget(), f.ui().TabSheet1);
  };
  settingsPage();
  saveSize("200");
  EXPECT_EQ(messageTexts(), std::vector<std::string>{fontSizeOutOfRangeMessage(200)});
  EXPECT_EQ(loadWorkstationSettings().values.editFontSize, 12);
  saveSize("72");
  EXPECT_EQ(messageTexts(), std::vector<std::string>{});
  EXPECT_GE(f.height(), f.minimumSizeHint().height());
  EXPECT_TRUE(screen.contains(f.frameGeometry())) << f.frameGeometry().height();
  // The report at that size, then back to 12.
  back();
  QTabBar* tabs = f.ui().MainRepPageControl->tabBar();
  click(tabs, tabs->tabRect(2).center());
  ASSERT_EQ(f.ui().MainRepPageControl->currentWidget(), f.ui().TabSheet3);
  settle();
  settingsPage();
  saveSize("12");
  EXPECT_EQ(f.height(), designedHeight);
  EXPECT_LT(f.minimumSizeHint().height(), designedHeight);
  EXPECT_TRUE(screen.contains(f.frameGeometry()));
  back();
  EXPECT_EQ(f.height(), designedHeight);
  EXPECT_FALSE(f.ui().PatientName_Edit->visibleRegion().isEmpty());
  EXPECT_FALSE(f.ui().ShenHeDoctor_cbx->visibleRegion().isEmpty());
}

// The print preview fits the screen, its close button and scroll bar on it (run on 800 x 600
// too).
TEST_F(DesktopTest, PrintPreviewFitsTheScreen) {
  fs::create_directories(folder.dir / "rpt");
  fs::copy_file(VELMORA_SOURCE_DIR "/workstation/rpt/A4p6.fr3", folder.dir / "rpt/A4p6.fr3");
  auto& f = showForm();
  printItem(QStringLiteral("常规打印"))->trigger();
  settle();
  ASSERT_EQ(previews().size(), 1);
  print::TPrintViewForm* preview = previews().first();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
  settle();
  const QRect screen = preview->screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(preview->frameGeometry()))
      << preview->frameGeometry().width() << "x" << preview->frameGeometry().height() << " on "
      << screen.width() << "x" << screen.height();
  if (screen.width() >= 900 + 20 && screen.height() >= 1000 + 60) {
    EXPECT_EQ(preview->size(), QSize(900, 1000));
  }
  (void)f;
}

}  // namespace
}  // namespace velmora::workstation::test
