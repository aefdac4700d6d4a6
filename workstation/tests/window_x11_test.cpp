// The main window on a real X server with a window manager, clicked as a user would: its size
// stays put on every page, the tab bar after the settings and about pages, the chosen slot's
// frame, the stills' two columns after capture, the print button's menu.
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>

#include "qt/winmsg.h"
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

}  // namespace
}  // namespace velmora::workstation::test
