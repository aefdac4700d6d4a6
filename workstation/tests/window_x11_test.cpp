// The main window on a real X server with a window manager, clicked as a user would: its size
// stays put on every page, the tab bar after the settings and about pages, the chosen slot's
// frame, the stills' two columns after capture, the print button's menu.
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>

#include "form_fixture.h"
#include "qt/qt_message_sink.h"
#include "qt/winmsg.h"
#include "workstation/core/settings.h"
#include "workstation/ui/page_control.h"
#include "workstation/ui/tmyimage.h"
#include "x11_form_test.h"

inline void PrintTo(const QSize& size, std::ostream* os) {
  *os << size.width() << "x" << size.height();
}

namespace velmora::workstation::test {
namespace {

class WindowTest : public X11FormTest {
 protected:
  void SetUp() override {
    VELMORA_REQUIRE_X_DISPLAY();
    writeHandOver("PatientID=P1\r\nStudyUID=5.5\r\nModality=MR\r\n");
  }

  QTabBar* tabs() { return form->ui().MainRepPageControl->tabBar(); }
  void clickTab(int index) { click(tabs(), tabs()->tabRect(index).center()); }
  // The three report tabs side by side, each one a click away.
  void expectReportTabs() {
    ASSERT_TRUE(tabs()->isVisible());
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(tabs()->isTabVisible(i)) << i;
      EXPECT_LT(tabs()->tabRect(i).width(), tabs()->width() / 2) << i;
    }
    EXPECT_LE(tabs()->tabRect(0).right(), tabs()->tabRect(1).left());
    EXPECT_LE(tabs()->tabRect(1).right(), tabs()->tabRect(2).left());
    clickTab(1);
    EXPECT_EQ(form->ui().MainRepPageControl->currentWidget(), form->ui().TabSheet2);
    clickTab(0);
    EXPECT_EQ(form->ui().MainRepPageControl->currentWidget(), form->ui().TabSheet1);
  }
  // The colour the X server shows at `at` in `widget`.
  static QColor shown(QWidget* widget, QPoint at) {
    const QPoint g = widget->mapToGlobal(at);
    return widget->screen()->grabWindow(0, g.x(), g.y(), 1, 1).toImage().pixelColor(0, 0);
  }
};

TEST_F(WindowTest, MainWindowKeepsItsSizeOnEveryPage) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  sqlite3(folder.modDb(),
          "insert into 常见病变 (zid, fid, 疾病名称, 表现, 诊断) values (1, 0, '肝脏', '形态正常', "
          "'未见异常')");
  auto& f = showForm();
  const QSize size = f.size();
  const auto& ui = f.ui();
  for (int tab : {1, 2, 0, 2}) {
    clickTab(tab);
    EXPECT_EQ(ui.MainRepPageControl->indexOf(ui.MainRepPageControl->currentWidget()), tab);
    settle(1000);  // a window that grows does so steadily
    EXPECT_EQ(f.size(), size) << "tab " << tab;
  }
  // The diagnosis box takes what the findings box leaves.
  EXPECT_EQ(ui.jc_jl->height(), ui.MScrollBox->height() - 233);

  chooseMenu("设置(&S)", "系统设置&S");
  EXPECT_EQ(ui.MainRepPageControl->currentWidget(), ui.SysSetSheet);
  EXPECT_FALSE(tabs()->isVisible());
  click(button(ui.SysSetSheet, "返回(&B)"));
  EXPECT_EQ(f.size(), size);
  expectReportTabs();

  chooseMenu("关于(&A)", "关于Velmora报告系统");
  EXPECT_EQ(ui.MainRepPageControl->currentWidget(), ui.AboutSheet);
  click(button(ui.AboutSheet, "返回(&B)"));
  EXPECT_EQ(f.size(), size);
  expectReportTabs();

  // A template opens the text page with the template panel under it.
  click(toolButton(ui.Action_ModelShow));
  ASSERT_EQ(ui.ModTrees->topLevelItemCount(), 1);
  QTreeWidgetItem* item = ui.ModTrees->topLevelItem(0);
  click(ui.ModTrees->viewport(), ui.ModTrees->visualItemRect(item).center());
  EXPECT_EQ(ui.MainRepPageControl->currentWidget(), ui.TabSheet3);
  EXPECT_EQ(ui.Mod_NeiRongPanel->height(), 350);
  settle(1000);
  EXPECT_EQ(f.size(), size);
  for (int tab : {0, 1, 2}) {
    clickTab(tab);
    EXPECT_EQ(f.size(), size) << "tab " << tab;
  }
  // Its buttons stay on the screen.
  for (QToolButton* b : ui.Mod_NeiRongPanel->findChildren<QToolButton*>()) {
    const QRect onScreen(b->mapToGlobal(QPoint(0, 0)), b->size());
    EXPECT_TRUE(f.screen()->geometry().contains(onScreen)) << b->text().toStdString();
  }

  // Maximised, the window keeps the screen's size.
  f.showMaximized();
  settle(1000);
  const QSize maximised = f.size();
  clickTab(2);
  settle(1000);
  EXPECT_EQ(f.size(), maximised);
  // The menus stay on the screen.
  EXPECT_GE(f.menuBar()->mapToGlobal(QPoint(0, 0)).y(), f.screen()->geometry().top());
}

TEST_F(WindowTest, ChosenSlotShowsItsRedFrame) {
  auto& f = showForm();
  clickTab(1);
  ReportSlot* second = f.ui().reportSlots[1];
  ReportSlot* first = f.ui().reportSlots[0];
  click(second);
  EXPECT_EQ(f.ui().PicPanel->property("tag").toInt(), 2);
  const QPoint leftEdge(0, second->height() / 2);
  EXPECT_EQ(shown(second, leftEdge), QColor(Qt::red));
  EXPECT_EQ(shown(first, leftEdge), QColor(0, 0, 128));  // navy
  click(first);
  EXPECT_EQ(shown(first, leftEdge), QColor(Qt::red));
  EXPECT_EQ(shown(second, leftEdge), QColor(0, 0, 128));
}

TEST_F(WindowTest, StillsTakeTwoColumnsWhenTheCaptureWindowCloses) {
  auto& f = showForm();
  f.ui().showHideLeftPanel->trigger();
  settle();
  ASSERT_EQ(f.ui().LeftPC->currentIndex(), 0);  // the stills' page is hidden
  QImage still(320, 240, QImage::Format_RGB32);
  for (int i = 0; i < 3; ++i) {
    still.fill(QColor(40 * i, 90, 160));
    ASSERT_TRUE(still.save(f.caseDir() + QStringLiteral("/C26010110101012%1.jpg").arg(i), "JPG"));
  }
  ASSERT_TRUE(platform::postMessage(capture.notifyWindow, kWmVideoCapClosed, 0, 0));
  settle();
  EXPECT_EQ(f.ui().LeftPC->currentIndex(), 1);
  EXPECT_EQ(f.ui().Image_box->width(), 248);
  auto thumbnails = f.ui().Image_boxContents->findChildren<Tmyimage*>();
  ASSERT_EQ(thumbnails.size(), 3);
  std::sort(thumbnails.begin(), thumbnails.end(), [](Tmyimage* a, Tmyimage* b) {
    return a->property("tag").toInt() < b->property("tag").toInt();
  });
  EXPECT_EQ(thumbnails[0]->geometry(), QRect(0, 0, 120, 90));
  EXPECT_EQ(thumbnails[1]->geometry(), QRect(122, 0, 120, 90));
  EXPECT_EQ(thumbnails[2]->geometry(), QRect(0, 92, 120, 90));
}

TEST_F(WindowTest, PrintButtonOpensItsMenuOnAPlainClick) {
  auto& f = showForm();
  QAction* print = nullptr;
  for (QToolBar* bar : f.findChildren<QToolBar*>())
    if (QAction* a = action(bar, "打印")) print = a;
  ASSERT_TRUE(print);
  // The menu runs its own event loop: it is looked at, and closed, from a timer.
  QPointer<QMenu> opened;
  QTimer::singleShot(1500, [&opened] {
    opened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (opened) opened->close();
  });
  click(toolButton(print));
  settle(1500);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened, print->menu());
  EXPECT_TRUE(action(opened, "常规打印"));
  EXPECT_TRUE(action(opened, "World打印"));
}

TEST_F(WindowTest, MessageBoxesAreAsWideAsTheirTitles) {
  showForm();
  platform::QtMessageSink boxes(form.get());
  // Short texts under long titles, as the template buttons show them.
  const std::pair<const char*, const char*> cases[] = {
      {"真的要删除吗？", "提示: 删除当前模板"},
      {"请按确认重新输入结点名称!", "注意:  结点名称输入不正确！"},
      {"增加子结点失败，请重新增加子结点!", "注意:  增加子结点失败！"},
      {"模板没有选中,请选中一个模板结点!!", "提示:"},
  };
  for (const auto& [text, title] : cases) {
    SCOPED_TRACE(title);
    int width = 0;
    QTimer::singleShot(1000, [&width] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        width = box->width();
        if (const QString shots = qEnvironmentVariable("VELMORA_LAYOUT_SHOTS"); !shots.isEmpty()) {
          const QRect g = box->frameGeometry();
          box->screen()
              ->grabWindow(0, g.x(), g.y(), g.width(), g.height())
              .save(shots + QStringLiteral("/box-%1.png").arg(width));
        }
        box->accept();
      }
    });
    boxes.show({text, title, platform::MessageIcon::Question, platform::MessageButtons::Ok});
    QFont bold = QApplication::font();
    bold.setBold(true);
    // The title in a bold face, with the window manager's icon and three buttons (about 100
    // pixels in openbox) beside it.
    EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(QString::fromUtf8(title)) + 100);
  }
}

TEST_F(WindowTest, ToolBarShowsPicturesWithTheirTexts) {
  auto& f = showForm();
  QToolBar* bar = nullptr;
  for (QToolBar* b : f.findChildren<QToolBar*>())
    if (action(b, "新病例")) bar = b;
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->iconSize(), QSize(32, 32));
  for (const char* text : {"新病例", "保存", "打印", "视频采集"}) {
    SCOPED_TRACE(text);
    QAction* a = action(bar, QString::fromUtf8(text));
    ASSERT_TRUE(a);
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
    ASSERT_TRUE(button && button->isVisible());
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_FALSE(a->icon().pixmap(32, 32).isNull());
    // The picture above the text: the X server shows more than the bar's plain colour there.
    const QPoint g = button->mapToGlobal(QPoint(0, 0));
    const QImage top = f.screen()->grabWindow(0, g.x(), g.y(), button->width(), 32 + 4).toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < top.height(); ++y)
      for (int x = 0; x < top.width(); ++x) colours.insert(top.pixel(x, y));
    EXPECT_GT(colours.size(), 8);
  }
}

// Alt and each key letter a caption of the window shows does what the caption says: the menu
// titles open their menus, the dock buttons their panels; the template buttons only while their
// panel is open, and then before the menu titles with their letters; the settings page's buttons
// before the menu titles and the template buttons while the focus is on the page.
TEST_F(WindowTest, EveryShownKeyLetterDoesItsWork) {
  VELMORA_REQUIRE_TOOLS("sqlite3");
  sqlite3(folder.modDb(),
          "insert into 常见病变 (zid, fid, 疾病名称, 表现, 诊断) values (1, 0, '肝脏', '形态正常', "
          "'未见异常')");
  int formatEdits = 0;
  hooks.editReportFormat = [&formatEdits](TVelmoraReportForm&) { ++formatEdits; };
  auto& f = showForm();
  const auto& ui = f.ui();
  const auto alt = [](const char* letter) {
    SCOPED_TRACE(letter);
    ASSERT_EQ(velmora::test::xdotool(std::string("key --clearmodifiers alt+") + letter).exitCode,
              0);
    settle();
  };
  const auto opensMenu = [&](const char* letter, const char* title) {
    SCOPED_TRACE(letter);
    alt(letter);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->menuAction()->text(), QString::fromUtf8(title));
    menu->close();
    settle();
  };
  const auto lastPrompt = [this] { return prompts.empty() ? QString() : prompts.back(); };
  const auto lastMessage = [this] {
    return sink.messages().empty() ? std::string() : sink.messages().back().text;
  };

  // The patient page, every panel closed.
  opensMenu("f", "文件(&F)");
  opensMenu("s", "设置(&S)");
  opensMenu("a", "关于(&A)");
  for (const char* letter : {"b", "c", "d", "q"}) alt(letter);  // the closed template panel's
  EXPECT_TRUE(prompts.empty());
  EXPECT_TRUE(sink.messages().empty());
  EXPECT_EQ(ui.Mod_sj->toPlainText(), QString());
  alt("i");
  EXPECT_EQ(ui.LeftPanel->width(), 252);
  alt("i");
  EXPECT_EQ(ui.LeftPanel->width(), 0);
  alt("m");
  ASSERT_EQ(ui.ModelPanel->width(), 190);

  // A template chosen: its panel opens.
  ASSERT_EQ(ui.ModTrees->topLevelItemCount(), 1);
  click(ui.ModTrees->viewport(),
        ui.ModTrees->visualItemRect(ui.ModTrees->topLevelItem(0)).center());
  ASSERT_GT(ui.Mod_NeiRongPanel->height(), 10);
  ui.jc_sj->setPlainText(QStringLiteral("ReportText"));
  alt("c");  // ↓复制到模板(&C)
  EXPECT_TRUE(ui.Mod_sj->toPlainText().contains(QStringLiteral("ReportText")));
  ui.Mod_sj->setPlainText(QStringLiteral("TemplateText"));
  alt("q");  // ↑发送(Q)
  EXPECT_TRUE(ui.jc_sj->toPlainText().contains(QStringLiteral("TemplateText")));
  alt("f");  // 修改模板(&F), not 文件(&F)
  EXPECT_EQ(lastPrompt(), QStringLiteral("修改模板|请输入要修改的模板名称|肝脏"));
  EXPECT_FALSE(QApplication::activePopupWidget());
  alt("b");  // 增加子结点(&B), cancelled
  EXPECT_EQ(lastPrompt(), QStringLiteral("增加子结点|请输入要增加的模板名称|"));
  EXPECT_EQ(lastMessage(), "请按确认重新输入结点名称!");
  answers.push_back(QStringLiteral("胆囊"));
  alt("a");  // 增加结点(&A), not 关于(&A)
  EXPECT_EQ(lastPrompt(), QStringLiteral("增加同级结点|请输入要增加的模板名称|"));
  EXPECT_FALSE(QApplication::activePopupWidget());
  ASSERT_TRUE(ui.ModTrees->currentItem());
  EXPECT_EQ(ui.ModTrees->currentItem()->text(0), QStringLiteral("胆囊"));
  sink.scriptAnswers({platform::MessageAnswer::No});
  alt("d");  // 删除模板(&D)
  EXPECT_EQ(lastMessage(), "真的要删除吗？");

  // The settings page, the template panel still open.
  chooseMenu(QStringLiteral("设置(&S)"), QStringLiteral("系统设置&S"));
  ASSERT_EQ(ui.MainRepPageControl->currentWidget(), ui.SysSetSheet);
  click(ui.SetHostNameEdit);
  alt("f");  // 修改报告格式(&F)
  EXPECT_EQ(formatEdits, 1);
  EXPECT_FALSE(QApplication::activePopupWidget());
  ui.SetHostNameEdit->setText(QStringLiteral("第二人民医院"));
  alt("s");  // 保存(&S), not 设置(&S)
  EXPECT_EQ(loadWorkstationSettings().values.hospitalName, QStringLiteral("第二人民医院"));
  EXPECT_FALSE(QApplication::activePopupWidget());
  alt("b");  // 返回(&B), not 增加子结点(&B)
  EXPECT_EQ(ui.MainRepPageControl->currentWidget(), ui.TabSheet1);

  // The about page.
  chooseMenu(QStringLiteral("关于(&A)"), QStringLiteral("关于Velmora报告系统"));
  ASSERT_EQ(ui.MainRepPageControl->currentWidget(), ui.AboutSheet);
  ui.Mod_NeiRongPanel->findChildren<QToolButton*>().last()->click();  // "X"
  alt("b");                                                           // 返回(&B)
  EXPECT_EQ(ui.MainRepPageControl->currentWidget(), ui.TabSheet1);
}

// ---- every page with the template content panel open, at the designed and the least size

// The widget lies whole inside each of its ancestors up to its window.
bool shownWhole(QWidget* widget) {
  QRect r = widget->rect();
  QWidget* child = widget;
  for (QWidget* p = widget->parentWidget(); p && !child->isWindow();
       child = p, p = p->parentWidget()) {
    r.translate(child->pos());
    if (!p->rect().contains(r)) {
      return false;
    }
  }
  return true;
}

// Scrolls every scroll area around the widget to it, as a user would.
void bringIntoView(QWidget* widget) {
  // The whole widget: ensureWidgetVisible() would settle for a line edit's cursor.
  for (QWidget* p = widget->parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget()) {
      const QRect r(widget->mapTo(area->widget(), QPoint(0, 0)), widget->size());
      area->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + 1, r.height() / 2 + 1);
    }
  QApplication::processEvents();
}

// What of the widget's text does not fit in it: empty when all of it does.
std::string cutText(QWidget* widget) {
  QString text;
  if (auto* label = qobject_cast<QLabel*>(widget); label && !label->wordWrap())
    text = label->text();
  else if (auto* button = qobject_cast<QAbstractButton*>(widget))
    text = button->text();
  if (text.isEmpty()) return {};
  QSize hint = widget->sizeHint();
  QSize size = widget->size();
  if (hint.height() > hint.width()) {  // a caption that runs top to bottom
    hint.transpose();
    size.transpose();
  }
  const int textWidth = widget->fontMetrics().horizontalAdvance(QString(text).remove('&'));
  if (size.width() < hint.width() || size.width() < textWidth ||
      size.height() < widget->fontMetrics().ascent())
    return text.toStdString() + " (" + std::to_string(size.width()) + "x" +
           std::to_string(size.height()) + " < " + std::to_string(hint.width()) + ")";
  return {};
}

class LayoutTest : public WindowTest {
 protected:
  // Opens the series panel, the template library and, with a click beside the (empty) library's
  // items, the template content panel.
  void openPanels() {
    auto& ui = form->ui();
    ui.showHideLeftPanel->trigger();
    click(toolButton(ui.Action_ModelShow));
    click(ui.ModTrees->viewport(), QPoint(20, 20));
    ASSERT_EQ(ui.MainRepPageControl->currentWidget(), ui.TabSheet3);
    ASSERT_GT(ui.Mod_NeiRongPanel->height(), 10);
    ASSERT_GT(ui.LeftPanel->width(), 200);
  }
  void resizeTo(int width, int height) {
    velmora::test::xdotool("windowsize --sync " + std::to_string(form->winId()) + " " +
                           std::to_string(width) + " " + std::to_string(height));
    settle(1000);
  }
  // Every caption and button of the window shows its whole text; every field and caption of the
  // page, and of the template panel, can be brought into view whole.
  void expectEverythingReadable() {
    auto& ui = form->ui();
    for (QWidget* w : form->findChildren<QWidget*>()) {
      if (!w->isVisible() || !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)))
        continue;
      EXPECT_EQ(cutText(w), "") << w->metaObject()->className() << " in "
                                << w->parentWidget()->metaObject()->className();
    }
    for (QTabBar* bar : form->findChildren<QTabBar*>()) {
      if (!bar->isVisible()) continue;
      for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i)) continue;
        const QRect tab = bar->tabRect(i);
        EXPECT_TRUE(bar->rect().contains(tab)) << bar->tabText(i).toStdString();
        EXPECT_GE(tab.width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)))
            << bar->tabText(i).toStdString();
      }
    }
    QWidget* page = ui.MainRepPageControl->currentWidget();
    for (QWidget* root : {page, ui.Mod_NeiRongPanel})
      for (QWidget* w : root->findChildren<QWidget*>()) {
        const bool field = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                           qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                           qobject_cast<QTextEdit*>(w) || qobject_cast<ReportSlot*>(w) ||
                           (qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w->parent()) &&
                            !qobject_cast<QAbstractSpinBox*>(w->parent()));
        if (!field || !w->isVisible()) continue;
        bringIntoView(w);
        EXPECT_TRUE(shownWhole(w)) << w->metaObject()->className() << " "
                                   << w->objectName().toStdString() << " " << cutText(w);
      }
    // Both report text boxes show several lines; the diagnosis box at least three.
    for (QTextEdit* box : {ui.jc_sj, ui.jc_jl})
      EXPECT_GE(box->viewport()->height(), 3 * box->fontMetrics().lineSpacing())
          << box->objectName().toStdString();
  }
  void checkEveryPage(const char* size) {
    auto& ui = form->ui();
    for (int tab : {0, 1, 2}) {
      SCOPED_TRACE(std::string(size) + " tab " + std::to_string(tab));
      bringIntoView(tabs());  // where the whole column scrolls
      clickTab(tab);
      ASSERT_EQ(ui.MainRepPageControl->currentWidget(), ui.MainRepPageControl->widget(tab));
      expectEverythingReadable();
      if (const QString shots = qEnvironmentVariable("VELMORA_LAYOUT_SHOTS"); !shots.isEmpty())
        form->grab().save(QStringLiteral("%1/%2-%3.png").arg(shots, size).arg(tab));
    }
  }
};

TEST_F(LayoutTest, EveryPageCanBeReadWithTheTemplatePanelOpen) {
  auto& f = showForm();
  const auto& ui = f.ui();
  openPanels();
  resizeTo(1145, 773);
  ASSERT_EQ(f.size(), QSize(1145, 773));
  // The designed height of the panel, and the report's texts in view beside it.
  EXPECT_EQ(ui.Mod_NeiRongPanel->height(), 350);
  clickTab(2);
  bringIntoView(ui.jc_sj);
  EXPECT_TRUE(shownWhole(ui.jc_sj));
  EXPECT_TRUE(shownWhole(ui.jc_jl));
  checkEveryPage("designed");

  // As small as the window manager lets the window become.
  resizeTo(200, 200);
  EXPECT_EQ(f.size(), f.minimumSize().expandedTo(f.minimumSizeHint()));
  EXPECT_LT(f.width(), 1145);
  checkEveryPage("least");
  // Opening and closing the panel there leaves the window's size alone.
  const QSize least = f.size();
  ui.Mod_NeiRongPanel->findChildren<QToolButton*>().last()->click();  // "X"
  settle();
  click(ui.ModTrees->viewport(), QPoint(20, 20));
  settle(1000);
  EXPECT_EQ(f.size(), least);
}

// On a screen lower than the designed window (800 x 600): the window opens on the screen, can be
// made no larger than it, and every field of every page is within reach with both panels open.
TEST_F(LayoutTest, TheWindowFitsTheScreenAndStaysUsable) {
  auto& f = showForm();
  const QRect screen = f.screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(f.frameGeometry()))
      << f.frameGeometry().width() << "x" << f.frameGeometry().height();
  openPanels();
  resizeTo(200, 200);
  const QSize frame = f.frameGeometry().size();
  EXPECT_LE(frame.width(), screen.width());
  EXPECT_LE(frame.height(), screen.height());
  checkEveryPage("screen");
}

}  // namespace
}  // namespace velmora::workstation::test
