#pragma once
// A page control whose tabs can be hidden while a page stays current (the settings and about
// pages show with no tabs at all).

#include <QStackedWidget>
#include <QTabBar>
#include <QWidget>

namespace velmora::workstation {

class PageControl : public QWidget {
  Q_OBJECT
 public:
  explicit PageControl(QWidget* parent = nullptr);

  int addPage(QWidget* page, const QString& title);
  void setCurrentWidget(QWidget* page);
  QWidget* currentWidget() const { return stack_->currentWidget(); }
  int indexOf(QWidget* page) const { return stack_->indexOf(page); }
  QWidget* widget(int index) const { return stack_->widget(index); }
  void setTabVisible(int index, bool visible);
  bool isTabVisible(int index) const { return tabs_->isTabVisible(index); }
  void setTabEnabled(int index, bool enabled) { tabs_->setTabEnabled(index, enabled); }
  QTabBar* tabBar() const { return tabs_; }
  // Takes in the pages' least sizes as they are now: a change on a hidden page does not reach
  // the control's layout by itself.
  void updatePagesGeometry() { stack_->updateGeometry(); }

 signals:
  void currentChanged(QWidget* previous, QWidget* current);

 private:
  void showPage(int index);
  QTabBar* tabs_;
  QStackedWidget* stack_;
};

}  // namespace velmora::workstation
