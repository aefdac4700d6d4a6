#pragma once
// The main window on the test X server, driven as a user drives it: real clicks from xdotool,
// menus chosen with two clicks, waits for the window manager and the layouts.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <string>

#include "form_fixture.h"
#include "x_display.h"

// Texts in failures as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }

namespace velmora::workstation::test {

class X11FormTest : public FormFixture {
 protected:
  void SetUp() override { VELMORA_REQUIRE_X_DISPLAY(); }

  TVelmoraReportForm& showForm() {
    form = makeForm();
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    settle();
    return *form;
  }
  // Lets the window manager and the layouts finish what a step started.
  static void settle(int ms = 500) { QTest::qWait(ms); }
  // A real click of the left button at `at` in `widget` (`clicks` in a row: 2 is a double click).
  static void click(QWidget* widget, QPoint at, int clicks = 1) {
    ASSERT_TRUE(widget);
    const QPoint g = widget->mapToGlobal(at);
    const auto run = velmora::test::xdotool("mousemove --sync " + std::to_string(g.x()) + " " +
                                            std::to_string(g.y()) + " click --repeat " +
                                            std::to_string(clicks) + " --delay 120 1");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    settle();
  }
  static void click(QWidget* widget) {
    ASSERT_TRUE(widget);
    click(widget, widget->rect().center());
  }
  // The visible tool button of `action` in the window.
  QToolButton* toolButton(QAction* action) {
    for (QToolButton* button : form->findChildren<QToolButton*>())
      if (button->defaultAction() == action && button->isVisible()) return button;
    return nullptr;
  }
  static QAction* action(QWidget* owner, const QString& text) {
    for (QAction* a : owner->actions())
      if (a->text() == text) return a;
    return nullptr;
  }
  // A menu item chosen with two clicks, on the menu bar and then in its menu.
  void chooseMenu(const QString& menuText, const QString& itemText) {
    QMenuBar* bar = form->menuBar();
    QAction* title = action(bar, menuText);
    ASSERT_TRUE(title);
    click(bar, bar->actionGeometry(title).center());
    QMenu* menu = title->menu();
    ASSERT_TRUE(menu && menu->isVisible());
    QAction* item = action(menu, itemText);
    ASSERT_TRUE(item);
    click(menu, menu->actionGeometry(item).center());
  }
  static QPushButton* button(QWidget* page, const QString& text) {
    for (QPushButton* b : page->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
};

}  // namespace velmora::workstation::test
