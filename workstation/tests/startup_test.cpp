// Start-up, the settings and about pages, the hand-over and opening cases, the capture library.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "core/registry.h"
#include "form_fixture.h"
#include "qt/component_host.h"
#include "qt/winmsg.h"
#include "workstation/core/settings.h"
#include "workstation/ui/page_control.h"
#include "workstation/ui/tool_bar_icons.h"

namespace velmora::workstation::test {
namespace {

using platform::test::writeBytes;

// Runs start-up once per case against a fresh program folder in which one database file is kept,
// removed or overwritten. A missing template database only warns; a missing report or host
// database warns and asks to quit exactly once. Files that exist but are not the expected database
// (the `jet` bytes, empty, or a copy of the other database) warn without quitting and must be left
// byte-for-byte as written.
TEST_F(FormFixture, StartUpTable) {
  const std::string jet =
      std::string("\x00\x01\x00\x00Standard Jet DB\x00", 20) + std::string(64, 'j');
  struct Case {
    const char* what;
    const char* file;  // replaced or removed
    bool remove;
    std::vector<std::string> messages;
    bool quit;
    const char* content = nullptr;  // written in place of the file; nullptr: a Jet file
    const char* copyOf = nullptr;   // or the file is a copy of this one
  } cases[] = {
      {"all present", nullptr, false, {}, false},
      {"mod.mdb missing", "db/mod.mdb", true, {"模板库不存在,请重新设定"}, false},
      {"report.mdb missing", "db/report.mdb", true, {"病例库不存在,请重新设定"}, true},
      {"host database missing", "db/DICOMdb.mdb", true, {"%host-missing%"}, true},
      {"mod.mdb is a Jet file", "db/mod.mdb", false, {"模板路径不正确,请进入系统设置更改!"}, false},
      {"report.mdb is a Jet file",
       "db/report.mdb",
       false,
       {"病例数据库不正确,请进入系统设置更改!"},
       false},
      {"host database is a Jet file",
       "db/DICOMdb.mdb",
       false,
       {"病例数据库不正确,请进入系统设置更改!"},
       false},
      {"mod.mdb is empty", "db/mod.mdb", false, {"模板路径不正确,请进入系统设置更改!"}, false, ""},
      {"report.mdb is empty",
       "db/report.mdb",
       false,
       {"病例数据库不正确,请进入系统设置更改!"},
       false,
       ""},
      {"host database is empty",
       "db/DICOMdb.mdb",
       false,
       {"病例数据库不正确,请进入系统设置更改!"},
       false,
       ""},
      // Another database of the system copied over one: refused, nothing added to it.
      {"report.mdb is a copy of mod.mdb",
       "db/report.mdb",
       false,
       {"病例数据库不正确,请进入系统设置更改!"},
       false,
       nullptr,
       "db/mod.mdb"},
      {"mod.mdb is a copy of report.mdb",
       "db/mod.mdb",
       false,
       {"模板路径不正确,请进入系统设置更改!"},
       false,
       nullptr,
       "db/report.mdb"},
  };
  // Collects Qt warnings across all cases; none may mention "still in use" at the end.
  QtWarnings warnings;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramFolder fresh;
    // Each case gets its own private registry, so the viewer library is registered again for every
    // one.
    PrivateRegistry registry(fresh.dir / "registry");
    platform::registerServer(SORVANE_LIBRARY);
    if (c.file && c.remove) std::filesystem::remove(fresh.dir / c.file);
    // An empty `content` is non-null and so is written as an empty file; only a null one falls
    // through to the `jet` bytes.
    const std::string content = c.copyOf    ? platform::test::readBytes(fresh.dir / c.copyOf)
                                : c.content ? c.content
                                            : jet;
    if (c.file && !c.remove) writeBytes(fresh.dir / c.file, content);
    // Cleared so that messageTexts holds only this case's messages.
    sink.clear();
    int quits = 0;
    ReportFormOptions options;
    options.appPath = fresh.appPath();
    // Counts quit requests; a quitting case expects exactly one, the others none.
    options.requestQuit = [&] { ++quits; };
    {
      // The form lives only in this block, so it is destroyed before its file is read back below.
      TVelmoraReportForm f(options);
      std::vector<std::string> expected = c.messages;
      for (std::string& m : expected)
        if (m == "%host-missing%")  // names where it was looked for
          m = hostDatabaseMissingMessage(
              QString::fromStdString((fresh.dir / "db/DICOMdb.mdb").string()));
      EXPECT_EQ(messageTexts(), expected);
      EXPECT_EQ(f.terminateRequested(), c.quit);
      EXPECT_EQ(quits, c.quit ? 1 : 0);
      EXPECT_EQ(f.windowTitle(), "Velmora 报告系统1.0");
    }
    if (c.file && !c.remove) {
      // The refused file is unchanged after start-up: nothing was added to it.
      EXPECT_EQ(platform::test::readBytes(fresh.dir / c.file), content);
    }
  }
  EXPECT_EQ(warnings.containing("still in use"), std::vector<std::string>{});
}

TEST_F(FormFixture, HandOverOpensOneCaseTwice) {
  // Skipped where the sqlite3 tool is not installed, since the study table is read through it.
  VELMORA_REQUIRE_TOOLS("sqlite3");
  writeHandOver(
      "PatientID=P7\r\nPatientName=\xD5\xC5\xC8\xFD\r\nSex=F\r\nModality= CT \r\n"
      "StudyDate=20090423\r\nStudyUID=1.2.3\r\n");
  // The same hand-over is opened twice with the form destroyed in between; afterwards the study
  // table holds one row and RepImg one case folder, so a reopened case reuses its row and folder.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto& f = open();
    const auto& ui = f.ui();
    EXPECT_EQ(ui.PatientName_Edit->text(), "张三");
    EXPECT_EQ(ui.Sex_Cmbx->currentText(), "女");
    EXPECT_EQ(ui.Binglihao_edit->text(), "P7");
    EXPECT_EQ(ui.FangSheHao_Edit->text(), "P7");
    // The modality " CT " is trimmed before it picks the report title; "F" is shown as "女".
    EXPECT_EQ(ui.BaoGaoTitle_CmBx->currentText(), "CT检查报告单");
    EXPECT_EQ(ui.StudyDate->date(), QDate(2009, 4, 23));
    EXPECT_EQ(ui.LeftPanel->width(), 0);
    EXPECT_EQ(ui.ModelPanel->width(), 0);  // the design width 32 is toggled off
    EXPECT_TRUE(QFileInfo(f.caseDir()).isDir());
    form.reset();
  }
  EXPECT_EQ(sqlite3(folder.reportDb(), "select count(*) from study"), "1");
  EXPECT_EQ(sqlite3(folder.reportDb(), "select StudyUID from study"), "1.2.3");
  int folders = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.dir / "RepImg"))
    folders += entry.path().filename() != "dcm";
  EXPECT_EQ(folders, 1);
}

TEST_F(FormFixture, EmptyUidOpensNoCaseAndBadDateIsNamed) {
  // Without a StudyUID no case is opened and no row is added. The date with month 13 is named as
  // written and today's date is used. The lowercase "f" is shown as it stands, unlike "F" in the
  // previous test, and the title has no modality before it.
  writeHandOver("PatientName=x\r\nStudyDate=2009-13-45\r\nSex=f\r\n");
  auto& f = open();
  EXPECT_EQ(messageTexts(),
            std::vector<std::string>{"交接文件中的检查日期无法识别: 2009-13-45,请核对检查日期!"});
  EXPECT_EQ(f.ui().Sex_Cmbx->currentText(), "f");
  EXPECT_EQ(f.ui().StudyDate->date(), QDate::currentDate());
  EXPECT_TRUE(f.caseDir().isEmpty());
  EXPECT_EQ(sqlite3(folder.reportDb(), "select count(*) from study"), "0");
  EXPECT_EQ(f.ui().BaoGaoTitle_CmBx->currentText(), "检查报告单");
}

TEST_F(FormFixture, CaseRowWithoutFolderGetsItsOwnAndDeletedFolderIsMadeAgain) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  // Row A has an empty ReportFilePath, and row B names a folder that was never made.
  sqlite3(folder.reportDb(),
          "insert into study (StudyUID, ReportFilePath) values ('A', ''), ('B', '" +
              (folder.dir / "RepImg" / "gone").string() + "')");
  writeHandOver("StudyUID=A\r\n");
  auto& f = open();
  // A gets a new folder, and its path is written back into A's row.
  EXPECT_FALSE(f.caseDir().isEmpty());
  EXPECT_TRUE(QFileInfo(f.caseDir()).isDir());
  EXPECT_EQ(QString::fromStdString(
                sqlite3(folder.reportDb(), "select ReportFilePath from study where StudyUID='A'")),
            f.caseDir());
  form.reset();
  writeHandOver("StudyUID=B\r\n");
  open();
  // B's recorded folder is made again at the same path rather than a new one being chosen.
  EXPECT_TRUE(std::filesystem::is_directory(folder.dir / "RepImg" / "gone"));
}

TEST_F(FormFixture, NewCaseWritesTheHandOverAndKeepsTheTexts) {
  // The hand-over is decoded from GBK with iconv before being searched, so both tools are
  // required.
  VELMORA_REQUIRE_TOOLS("sqlite3", "iconv");
  writeHandOver("PatientID=P7\r\nPatientName=\xD5\xC5\xC8\xFD\r\nStudyUID=1.2.3\r\n");
  auto& f = open();
  const QString firstDir = f.caseDir();
  f.ui().jc_sj->setPlainText("上一病例所见");
  const int modelWidth = f.ui().ModelPanel->width();
  // A new case writes a fresh hand-over: a generated 13-character UID starting with 'D', also used
  // as the PatientID, today's date as yyyy-MM-dd, and an empty name. The findings text is kept,
  // the model panel toggled, and a new folder and second study row are made.
  f.newCase();
  auto decoded = velmora::test::runTool(
      "iconv -f GBK -t UTF-8 " + velmora::test::quoted((folder.dir / "config.ini").string()));
  const std::string id = f.studyInfo().StudyUID.toStdString();
  EXPECT_EQ(id.size(), 13u);
  EXPECT_EQ(id[0], 'D');
  EXPECT_NE(decoded.out.find("PatientID=" + id), std::string::npos);
  EXPECT_NE(
      decoded.out.find("StudyDate=" + QDate::currentDate().toString("yyyy-MM-dd").toStdString()),
      std::string::npos);
  EXPECT_NE(decoded.out.find("PatientName=\r\n"), std::string::npos);
  EXPECT_EQ(f.ui().PatientName_Edit->text(), "");
  EXPECT_EQ(f.ui().jc_sj->toPlainText(), "上一病例所见");
  EXPECT_NE(f.ui().ModelPanel->width(), modelWidth);  // toggled again
  EXPECT_NE(f.caseDir(), firstDir);
  EXPECT_EQ(sqlite3(folder.reportDb(), "select count(*) from study"), "2");
}

TEST_F(FormFixture, ReopeningACaseShowsItsOwnStillsAndFields) {
  writeHandOver("PatientName=first\r\nStudyUID=1.1\r\n");
  auto& f = open();
  QImage still(32, 24, QImage::Format_RGB32);
  still.fill(Qt::red);
  // A still saved straight into the case folder is counted only once LoadCapturedImages runs.
  ASSERT_TRUE(still.save(f.caseDir() + "/C1.jpg"));
  f.LoadCapturedImages();
  EXPECT_EQ(f.ui().cap_countlable->text(), "1");
  f.ui().jc_sj->setPlainText("first findings");
  // The case search writes the chosen case into the hand-over, then reopens it.
  writeHandOver("PatientName=second\r\nSex=M\r\nStudyUID=2.2\r\n");
  // Reopening from the hand-over replaces the fields, clears the findings, and counts the stills
  // of the new case's folder, which has none; "M" is shown as "男".
  f.OpenCaseFromConfig();
  EXPECT_EQ(f.ui().PatientName_Edit->text(), "second");
  EXPECT_EQ(f.ui().Sex_Cmbx->currentText(), "男");
  EXPECT_EQ(f.ui().jc_sj->toPlainText(), "");
  EXPECT_EQ(f.currentStudyUid(), "2.2");
  EXPECT_EQ(f.ui().cap_countlable->text(), "0");
}

TEST_F(FormFixture, MainWindowTakesItsDesignedSize) {
  auto& f = open();
  f.show();
  struct Case {
    QWidget* page;
    bool modelPanel;
    int contentHeight;
  } cases[] = {{f.ui().TabSheet1, false, 0},
               {f.ui().SysSetSheet, true, 0},
               {f.ui().TabSheet2, true, 0},
               {f.ui().TabSheet3, true, 350}};
  // Each page is shown with its model panel and template content state, then resized to the design
  // size 1145 by 773. The width must always hold, but the height is checked only when the template
  // content is closed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page->objectName().toStdString() + std::to_string(c.contentHeight));
    f.ui().MainRepPageControl->setCurrentWidget(c.page);
    f.ShowModelPanel(c.modelPanel);
    f.setTemplateContentOpen(c.contentHeight > 0);
    f.resize(1145, 773);
    QApplication::processEvents();
    EXPECT_EQ(f.width(), 1145);
    if (c.contentHeight == 0) {
      EXPECT_EQ(f.height(), 773);
    }
  }
}

TEST_F(FormFixture, SettingsPage) {
  auto& f = open();
  const auto& ui = f.ui();
  f.showSettingsPage();
  EXPECT_EQ(ui.MainRepPageControl->currentWidget(), ui.SysSetSheet);
  EXPECT_EQ(ui.Top_Title_Panel->text(), "  设置");
  // All five tabs are hidden while the settings page is current.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(ui.MainRepPageControl->isTabVisible(i)) << i;
  EXPECT_EQ(ui.SetHostNameEdit->text(), "样例医院");
  EXPECT_TRUE(ui.Check_ExixWord->isChecked());

  // The preview box clears the other two and keeps them cleared.
  ui.Check_notShowWord->setChecked(true);
  // Checking the preview box clears both other boxes, and a later click on the exit box is undone,
  // so it stays unchecked.
  ui.Check_priview->click();
  EXPECT_FALSE(ui.Check_ExixWord->isChecked());
  EXPECT_FALSE(ui.Check_notShowWord->isChecked());
  ui.Check_ExixWord->click();
  EXPECT_FALSE(ui.Check_ExixWord->isChecked());

  // The capture box acts at once.
  ui.Check_useVideoCap->click();
  // The capture box changes the in-memory flag and hides the capture tool button without a save.
  EXPECT_FALSE(f.settings().useVideoCap);
  EXPECT_FALSE(ui.TB_VideoCap->isVisible());

  // The paper changes in memory at once, not in the registry.
  ui.PrintPaperEdit->setCurrentText("B5");
  EXPECT_EQ(f.settings().paper, "B5");
  f.backFromSettings();
  EXPECT_EQ(ui.MainRepPageControl->currentWidget(), ui.TabSheet1);
  EXPECT_EQ(ui.Top_Title_Panel->text(), "  报告内容");
  EXPECT_TRUE(ui.MainRepPageControl->isTabVisible(0));
  EXPECT_FALSE(ui.MainRepPageControl->isTabVisible(3));
  // Leaving the page does not save: the registry still holds the default "A4" while memory holds
  // "B5".
  EXPECT_EQ(loadWorkstationSettings().values.paper, "A4");

  // Bad values write nothing and say why.
  f.showSettingsPage();
  ui.WaitTime_Edit->setText("soon");
  ui.CbxFontSize->setCurrentText("16");
  f.saveSettingsPage();
  // The delay "soon" is refused even though the font "16" is valid, and no value is written.
  EXPECT_EQ(messageTexts().back(), "'soon' 不是有效的等待秒数");
  platform::Registry reg;
  ASSERT_TRUE(reg.openKey(kSettingsKey, false));
  EXPECT_FALSE(reg.valueExists("医院名称"));
  ui.SetHostNameEdit->clear();
  f.saveSettingsPage();
  // With the hospital name also empty, its message is the one shown, so the name is checked before
  // the delay.
  EXPECT_EQ(messageTexts().back(), "医院名称为空,请重新输入!");

  ui.SetHostNameEdit->setText("第二医院");
  ui.WaitTime_Edit->setText("5");
  // A valid save writes every field, including the in-memory paper "B5", and applies font size 16
  // to the editor.
  f.saveSettingsPage();
  const auto saved = loadWorkstationSettings().values;
  EXPECT_EQ(saved.hospitalName, "第二医院");
  EXPECT_EQ(saved.paper, "B5");
  EXPECT_EQ(saved.editFontSize, 16);
  EXPECT_EQ(saved.exitWordDelayTimes, 5);
  EXPECT_FALSE(saved.useVideoCap);
  EXPECT_EQ(ui.jc_jl->font().pointSize(), 16);

  f.showAboutPage();
  EXPECT_EQ(ui.Top_Title_Panel->text(), "  关于Velmora报告系统");
  EXPECT_EQ(ui.MainRepPageControl->currentWidget(), ui.AboutSheet);
}

// The about page shows the maker's addresses from HKCU Software\Velmora\About, as the
// controls' about box does: none by default, and only those set.
TEST_F(FormFixture, AboutPageAddressesComeFromTheSettings) {
  // Runs once with no address stored and once with one written, checking that only stored
  // addresses show among the visible labels and that the mail label stays hidden when none is set.
  for (const char* web : {"", "https://maker.example.org/"}) {
    SCOPED_TRACE(web);
    if (*web) {
      platform::Registry reg(platform::RegistryRoot::CurrentUser);
      ASSERT_TRUE(reg.openKey("Software\\Velmora\\About", true));
      reg.writeString("WebAddress", web);
    }
    auto& f = open();
    f.show();
    f.showAboutPage();
    QStringList shown;
    for (QLabel* label : f.ui().AboutPanel->findChildren<QLabel*>())
      if (label->isVisible()) shown << label->text();
    EXPECT_FALSE(shown.join('|').contains(QStringLiteral("velmora.example")))
        << shown.join('|').toStdString();
    EXPECT_EQ(shown.contains(QString::fromLatin1(web)), *web != 0);
    auto* mail = f.ui().AboutPanel->findChild<QLabel*>(QStringLiteral("AboutMailAddress"));
    ASSERT_TRUE(mail);
    EXPECT_FALSE(mail->isVisible());
    // Destroyed so the next round's open builds a new form that reads the registry again.
    form.reset();
  }
}

// The settings and about pages are filled when first shown, with what they showed when they were
// made at start: the stored font size, the in-memory settings, the about texts.
TEST_F(FormFixture, HiddenPagesAreFilledWhenFirstShown) {
  {
    platform::Registry reg;
    ASSERT_TRUE(reg.openKey(kSettingsKey, true));
    // Stored values differing from the defaults show whether the page is filled from the registry.
    reg.writeInteger("EditFontSize", 18);
    reg.writeString("医院名称", "第三医院");
  }
  auto& f = open();
  const auto& ui = f.ui();
  f.show();
  QApplication::processEvents();
  // After the first show, neither page has been built: the ui pointers are null and the settings
  // sheet has no children.
  EXPECT_EQ(ui.SetHostNameEdit, nullptr);
  EXPECT_EQ(ui.AboutPanel, nullptr);
  EXPECT_TRUE(ui.SysSetSheet->findChildren<QWidget*>().isEmpty());

  f.showSettingsPage();
  QApplication::processEvents();
  ASSERT_NE(ui.SetHostNameEdit, nullptr);
  EXPECT_TRUE(ui.SetHostNameEdit->isVisible());
  EXPECT_EQ(ui.SetHostNameEdit->text(), "第三医院");
  EXPECT_EQ(ui.CbxFontSize->currentText(), "18");
  EXPECT_EQ(ui.CbxFontSize->font(), ui.SetHostNameEdit->font());
  QLineEdit* const hostName = ui.SetHostNameEdit;
  f.backFromSettings();
  f.showSettingsPage();
  // Showing the page again keeps the same widgets, so the page is built only once.
  EXPECT_EQ(ui.SetHostNameEdit, hostName);  // once

  f.showAboutPage();
  QApplication::processEvents();
  ASSERT_NE(ui.AboutPanel, nullptr);
  EXPECT_TRUE(ui.AboutPanel->isVisible());
  EXPECT_EQ(ui.Top_Title_Panel->text(), "  关于Velmora报告系统");
  QStringList texts;
  for (QLabel* label : ui.AboutPanel->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains("Velmora报告系统") && texts.contains("ver 1.0"))
      << texts.join('|').toStdString();
  form.reset();

  // Made current straight through the page control, a page is filled and shown too.
  auto& g = open();
  g.show();
  // Made current through the page control alone, the page is built and visible at once; its texts
  // are read after events are processed.
  g.ui().MainRepPageControl->setCurrentWidget(g.ui().SysSetSheet);
  ASSERT_NE(g.ui().SetHostNameEdit, nullptr);
  EXPECT_TRUE(g.ui().SetHostNameEdit->isVisible());  // at once, not at a later show
  QApplication::processEvents();
  EXPECT_EQ(g.ui().SetHostNameEdit->text(), "第三医院");
}

// Saved without the settings page ever shown, the stored settings are written back as they were,
// not the page's design values.
TEST_F(FormFixture, SettingsSavedBeforeThePageIsShownKeepTheStoredValues) {
  {
    platform::Registry reg;
    ASSERT_TRUE(reg.openKey(kSettingsKey, true));
    reg.writeString("医院名称", "第三医院");
    reg.writeString("纸张", "B5");
    reg.writeBool("NotShowWord", true);
    reg.writeBool("PrintView_word", false);
    reg.writeBool("AutoExitWord", false);
    reg.writeInteger("ExitWordDelayTimes", 25);
    reg.writeInteger("EditFontSize", 16);
    reg.writeBool("UseVideoCap", true);
  }
  auto& f = open();
  // Saving without the page ever shown gives no message and writes back the stored values, and the
  // stored font size 16 is applied to the editor.
  f.saveSettingsPage();
  EXPECT_TRUE(messageTexts().empty());
  platform::Registry reg;
  ASSERT_TRUE(reg.openKey(kSettingsKey, false));
  EXPECT_EQ(reg.readString("医院名称"), "第三医院");
  EXPECT_EQ(reg.readString("纸张"), "B5");
  EXPECT_TRUE(reg.readBool("NotShowWord"));
  EXPECT_FALSE(reg.readBool("AutoExitWord"));
  EXPECT_EQ(reg.readInteger("ExitWordDelayTimes"), 25);
  EXPECT_EQ(reg.readInteger("EditFontSize"), 16);
  EXPECT_TRUE(reg.readBool("UseVideoCap"));
  EXPECT_EQ(f.ui().jc_sj->font().pointSize(), 16);
}

TEST_F(FormFixture, FontSizeShownButNotReloadedAndPanelsCentred) {
  auto& f = open();
  const auto& ui = f.ui();
  f.showSettingsPage();
  ui.CbxFontSize->setCurrentText("20");
  f.backFromSettings();
  f.showSettingsPage();
  // The edited size "20" survives leaving and returning, so the combo box is not filled again from
  // the registry.
  EXPECT_EQ(ui.CbxFontSize->currentText(), "20");
  // The patient panel is centred in a page larger than it; a smaller page scrolls to it rather
  // than cutting it.
  f.backFromSettings();
  f.show();
  auto* area = qobject_cast<QScrollArea*>(ui.PatinInfoPanel->parentWidget()->parentWidget());
  ASSERT_TRUE(area);
  const QSize panel = ui.PatinInfoPanel->size();
  // The scroll area is 110 wider and 40 taller than the panel, so centring places the panel at
  // half the extra, (55, 20).
  area->setFixedSize(panel.width() + 110, panel.height() + 40);
  QApplication::processEvents();
  EXPECT_EQ(ui.PatinInfoPanel->pos(), QPoint(55, 20));
  area->setFixedSize(200, 150);
  QApplication::processEvents();
  // A smaller area puts the panel at the origin, and the scroll ranges cover exactly what the
  // viewport cuts off.
  EXPECT_EQ(ui.PatinInfoPanel->pos(), QPoint(0, 0));
  EXPECT_EQ(area->horizontalScrollBar()->maximum(), panel.width() - area->viewport()->width());
  EXPECT_EQ(area->verticalScrollBar()->maximum(), panel.height() - area->viewport()->height());
}

TEST_F(FormFixture, CaptureLibraryFollowsTheFlag) {
  writeHandOver("StudyUID=9.9\r\n");
  {
    auto& f = open();
    // The capture fake records calls as strings: "init" with the application path at creation,
    // then "path" with the case folder and "show" when capture opens.
    ASSERT_FALSE(capture.calls.empty());
    EXPECT_EQ(capture.calls.front(), "init " + folder.appPath().toStdString());
    EXPECT_EQ(capture.notifyWindow, platform::windowHandle(&f));
    f.openCapture();
    EXPECT_EQ(capture.calls[1], "path " + f.caseDir().toStdString());
    EXPECT_EQ(capture.calls[2], "show");
    // A still saved while the capture window was open shows after its closing message.
    QImage still(64, 48, QImage::Format_RGB32);
    still.fill(Qt::green);
    ASSERT_TRUE(still.save(f.caseDir() + "/C260101101010123.jpg"));
    EXPECT_EQ(f.ui().cap_countlable->text(), "0");
    // The closing message posted to the notify window makes the form reload its stills: the count
    // goes from 0 to 1 and LeftPC switches to page 1.
    ASSERT_TRUE(platform::postMessage(capture.notifyWindow, kWmVideoCapClosed, 11, 22));
    QApplication::processEvents();
    EXPECT_EQ(f.ui().cap_countlable->text(), "1");
    EXPECT_EQ(f.ui().LeftPC->currentIndex(), 1);
    form.reset();
  }
  // Destroying the form with capture on ends with "free".
  EXPECT_EQ(capture.calls.back(), "free");
  // Switched off during the run: no Kelv_Free at the end.
  capture.calls.clear();
  auto& f = open();
  f.showSettingsPage();
  f.ui().Check_useVideoCap->click();
  form.reset();
  // With capture switched off during the run, only the initial "init" is recorded, with no "free"
  // at destruction.
  EXPECT_EQ(capture.calls, std::vector<std::string>{"init " + folder.appPath().toStdString()});
}

// What the window loads after its first paint: when that paint has been done (a zero timer started
// in it has run) neither the viewer control nor the capture library has been loaded, and both are
// soon after.
TEST_F(FormFixture, CaptureLibraryAndViewerAreLoadedAfterTheFirstPaint) {
  form = makeForm();
  // One call is recorded at creation, but no preparation has happened yet.
  ASSERT_EQ(capture.calls.size(), 1u);  // Kelv_init at creation, kept until the library loads
  struct FirstPaint : QObject {
    std::function<void()> atFirstPaint;
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint && paints++ == 0) atFirstPaint();
      return QObject::eventFilter(watched, event);
    }
  } probe;
  int preparesAtPaint = -1;
  bool viewerAtPaint = true;
  // A zero timer started in the first paint runs once that paint is handled, so the values it
  // records show what had been loaded by then.
  probe.atFirstPaint = [&] {
    QTimer::singleShot(0, [&] {
      preparesAtPaint = capture.prepares;
      viewerAtPaint = form->ui().Sorvane1->controlWidget() != nullptr;
    });
  };
  form->installEventFilter(&probe);
  form->show();
  EXPECT_EQ(capture.prepares, 0);
  // Waits up to about 50 rounds of 10 ms for both the load and the timer's record.
  for (int i = 0; i < 50 && (capture.prepares == 0 || preparesAtPaint < 0); ++i) {
    QCoreApplication::processEvents();
    QTest::qWait(10);
  }
  ASSERT_GT(probe.paints, 0);
  EXPECT_EQ(preparesAtPaint, 0);
  EXPECT_FALSE(viewerAtPaint);
  EXPECT_EQ(capture.prepares, 1);
  EXPECT_NE(form->ui().Sorvane1->controlWidget(), nullptr);
  form->repaint();
  QCoreApplication::processEvents();
  // A second paint does not prepare the capture library again.
  EXPECT_EQ(capture.prepares, 1);
  form->removeEventFilter(&probe);
}

// The tool bar's pictures are its own, also on a desktop whose icon theme has pictures of those
// names (looking them up would search the theme's folders before the first paint).
TEST(ToolBarIcons, AreDrawnWhateverTheDesktopThemeHas) {
  velmora::test::qtApp();
  TempDir themes;
  // A throwaway icon theme is built with solid magenta pictures under the tool bar's icon names.
  const char* const names[] = {"document-new", "document-save", "document-print", "camera-video"};
  std::filesystem::create_directories(themes / "probe/32x32/actions");
  platform::test::writeBytes(themes / "probe/index.theme",
                             "[Icon Theme]\nName=probe\nDirectories=32x32/actions\n\n"
                             "[32x32/actions]\nSize=32\nType=Fixed\n");
  QImage themed(32, 32, QImage::Format_ARGB32);
  themed.fill(QColor(255, 0, 255));
  for (const char* name : names)
    ASSERT_TRUE(themed.save(qpath(themes / "probe/32x32/actions" / (std::string(name) + ".png"))));
  // The theme settings are process-wide, so they are saved here and restored at the end.
  const QStringList paths = QIcon::themeSearchPaths();
  const QString theme = QIcon::themeName();
  QIcon::setThemeSearchPaths({qpath(themes.path())});
  QIcon::setThemeName(QStringLiteral("probe"));
  const auto magenta = [&](const QIcon& icon) {
    return icon.pixmap(32, 32)
               .toImage()
               .convertToFormat(QImage::Format_ARGB32)
               .pixelColor(16, 16) == QColor(255, 0, 255);
  };
  // The probe theme must really be in use, or the checks below would prove nothing.
  EXPECT_TRUE(magenta(QIcon::fromTheme(QString::fromUtf8(names[0]))));  // the theme is in use
  for (ToolBarIcon which :
       {ToolBarIcon::NewCase, ToolBarIcon::Save, ToolBarIcon::Print, ToolBarIcon::VideoCapture}) {
    const QIcon icon = toolBarIcon(which);
    EXPECT_FALSE(icon.isNull()) << static_cast<int>(which);
    // An empty icon name shows the icon was not taken from the theme by name.
    EXPECT_TRUE(icon.name().isEmpty()) << icon.name().toStdString();
    EXPECT_FALSE(magenta(icon)) << static_cast<int>(which);
  }
  QIcon::setThemeName(theme);
  QIcon::setThemeSearchPaths(paths);
}

// An upgraded case database queues every case's search text. The first step decodes many cases,
// so it waits for the window's first paint; the steps then empty the queue.
TEST_F(FormFixture, SearchTextsOfAnUpgradeAreFilledAfterTheFirstPaint) {
  // Opens the database read-only for each query, so every count is read afresh.
  const auto scalar = [&](const char* sql) {
    Database db;
    EXPECT_TRUE(db.open(folder.reportDb(), DbAccess::ReadOnly, nullptr).succeeded());
    QSqlQuery q(db.handle());
    EXPECT_TRUE(q.exec(QString::fromUtf8(sql)) && q.next()) << sql;
    return q.value(0).toInt();
  };
  {
    Database db;
    ASSERT_TRUE(db.open(folder.reportDb(), DbAccess::ReadWrite, nullptr).succeeded());
    // Drops the search triggers and tables and inserts 300 cases, leaving a database without
    // search texts for the form to upgrade.
    for (const char* sql :
         {"drop trigger study_search_insert", "drop trigger study_search_update",
          "drop trigger study_search_delete", "drop table study_search_text",
          "drop table study_search_stale",
          "with recursive n(i) as (select 1 union all select i + 1 from n where i < 300) "
          "insert into study (StudyUID, Finding) select 'u' || i, 'Plain ' || i from n"})
      ASSERT_TRUE(QSqlQuery(db.handle()).exec(QString::fromUtf8(sql))) << sql;
  }
  const int cases = scalar("select count(*) from study");
  ASSERT_GE(cases, 300);
  form = makeForm();
  // Making the form queues every case right away, before any show.
  ASSERT_EQ(scalar("select count(*) from study_search_stale"), cases);
  QTest::qWait(50);
  // 50 ms later the queue is still full, since nothing is filled before the first paint.
  EXPECT_EQ(scalar("select count(*) from study_search_stale"), cases)
      << "filled before the window was painted";
  form->show();
  // After the show, waits up to 200 rounds of 10 ms for the queue to empty; then every case has a
  // search text.
  for (int i = 0; i < 200 && scalar("select count(*) from study_search_stale") > 0; ++i)
    QTest::qWait(10);
  EXPECT_EQ(scalar("select count(*) from study_search_stale"), 0);
  EXPECT_EQ(scalar("select count(*) from study_search_text"), cases);
}

TEST_F(FormFixture, NoCaptureWhenTheSettingIsOff) {
  platform::Registry reg;
  ASSERT_TRUE(reg.openKey(kSettingsKey, true));
  // With capture off, no capture call happens at any point, not even at destruction, and the
  // capture button is hidden.
  reg.writeBool("UseVideoCap", false);
  auto& f = open();
  EXPECT_TRUE(capture.calls.empty());
  EXPECT_FALSE(f.ui().TB_VideoCap->isVisible());
  form.reset();
  EXPECT_TRUE(capture.calls.empty());
}

}  // namespace
}  // namespace velmora::workstation::test
