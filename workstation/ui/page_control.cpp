#include "workstation/ui/page_control.h"

#include <QVBoxLayout>

namespace velmora::workstation {

PageControl::PageControl(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  tabs_ = new QTabBar(this);
  tabs_->setDrawBase(true);
  stack_ = new QStackedWidget(this);
  layout->addWidget(tabs_);
  layout->addWidget(stack_, 1);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (index >= 0 && tabs_->isTabVisible(index)) showPage(index);
  });
}

int PageControl::addPage(QWidget* page, const QString& title) {
  const int index = stack_->addWidget(page);
  tabs_->addTab(title);
  return index;
}

void PageControl::setCurrentWidget(QWidget* page) {
  const int index = stack_->indexOf(page);
  if (index < 0) return;
  if (tabs_->isTabVisible(index)) {
    QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(index);
  }
  showPage(index);
}

void PageControl::setTabVisible(int index, bool visible) {
  QSignalBlocker block(tabs_);
  // QTabBar forgets a pending relayout on a call that changes nothing, and lays tabs out only
  // while it is shown: a tab that comes back is shown on a shown bar.
  if (tabs_->isTabVisible(index) != visible) {
    if (visible) tabs_->setVisible(true);
    tabs_->setTabVisible(index, visible);
  }
  const int current = stack_->currentIndex();
  if (visible && current == index) tabs_->setCurrentIndex(index);
  bool any = false;
  for (int i = 0; i < tabs_->count(); ++i) any = any || tabs_->isTabVisible(i);
  tabs_->setVisible(any);
  // The layout keeps the bar's height from while it had no tab until told again.
  tabs_->updateGeometry();
}

void PageControl::showPage(int index) {
  QWidget* previous = stack_->currentWidget();
  if (stack_->currentIndex() == index) return;
  stack_->setCurrentIndex(index);
  emit currentChanged(previous, stack_->currentWidget());
}

}  // namespace velmora::workstation
