// The workstation on a real desktop (Xvfb with openbox, clicked with xdotool), set up as the
// program sets itself up, under the locale named by LANG (the tests run under C.UTF-8 and under
// zh_CN.UTF-8, which the machine may lack): the desktop opener's failure is said, the calendars
// are Chinese, --help prints the usage, one case per double click on "新病例", the stills in view
// after capturing, one gap message when printing, exports open in the home folder.
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <filesystem>

#include "command_line.h"
#include "print_view_form.h"
#include "program_setup.h"
#include "qt/winmsg.h"
#include "report_layout.h"
#include "template_print.h"
#include "testing/fake_desktop_services.h"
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
    hooks = printAndSearchHooks();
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

}  // namespace
}  // namespace velmora::workstation::test
