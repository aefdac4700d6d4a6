/*
 * A settings dialog whose tabs edit lookup lists kept through store_. Four simple pages each edit
 * one table's values with add, modify and remove buttons. A departments and referring doctors tab
 * is inserted second, where choosing a department lists its own doctors. Every change is followed
 * by reloading the affected list from the store, and the change's result is passed to
 * reportFailure. Switching tabs reloads the tab being shown, and the dialog opens on its last tab.
 */
#include "ks_set_form.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/message_sink.h"

namespace velmora::workstation::search {
namespace {

QPushButton* button(const QString& name, const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  return b;
}

// Gives the current item's text only when that item is also selected, and an empty string
// otherwise. hasSelection applies the same test.
QString selected(const QListWidget* list) {
  const QListWidgetItem* item = list->currentItem();
  return item && item->isSelected() ? item->text() : QString();
}

bool hasSelection(const QListWidget* list) {
  return list->currentItem() && list->currentItem()->isSelected();
}

// Compares exact text, one item at a time.
bool listed(const QListWidget* list, const QString& text) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text() == text) return true;
  return false;
}

}  // namespace

TKSSetForm::TKSSetForm(QSqlDatabase db, QWidget* parent) : QDialog(parent), store_(std::move(db)) {
  setWindowTitle(QStringLiteral("其它设置"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  rpc_ = new QTabWidget(this);
  rpc_->setObjectName(QStringLiteral("rpc"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(rpc_);

  // Object names, captions, label and table name for one simple page.
  struct Spec {
    const char *page, *caption, *label, *table, *list, *edit, *add, *modify, *remove;
  };
  const Spec specs[] = {
      {"ts_bkdoc", "本科医生", "编辑本科医生：", "本科医师", "Lst_doc", "edt_Doc", "RzBitBtn1",
       "RzBitBtn2", "RzBitBtn3"},
      {"TS_JCBW", "检查部位", "编辑检查部位：", "检查部位", "Lst_BW", "Edt_BW", "RzBitBtn10",
       "RzBitBtn11", "RzBitBtn12"},
      {"TS_FF", "检查方法", "编辑检查方法：", "检查方法", "Lst_FF", "edt_ff", "RzBitBtn13",
       "RzBitBtn14", "RzBitBtn15"},
      {"TS_Title", "报告标题", "编辑报告标题：", "报告标题", "Lst_title", "edt_title", "RzBitBtn16",
       "RzBitBtn17", "RzBitBtn18"},
  };
  pages_.reserve(std::size(specs));
  for (const Spec& s : specs) {
    auto* w = new QWidget;
    w->setObjectName(QString::fromUtf8(s.page));
    auto* grid = new QGridLayout(w);
    SimplePage p;
    p.table = QString::fromUtf8(s.table);
    p.list = new QListWidget(w);
    p.list->setObjectName(QString::fromUtf8(s.list));
    p.edit = new QLineEdit(w);
    p.edit->setObjectName(QString::fromUtf8(s.edit));
    p.add = button(QString::fromUtf8(s.add), QStringLiteral("增加"), w);
    p.modify = button(QString::fromUtf8(s.modify), QStringLiteral("修改"), w);
    p.remove = button(QString::fromUtf8(s.remove), QStringLiteral("删除"), w);
    grid->addWidget(p.list, 0, 0, 5, 1);
    grid->addWidget(new QLabel(QString::fromUtf8(s.label), w), 0, 1);
    grid->addWidget(p.edit, 1, 1);
    grid->addWidget(p.add, 2, 1);
    grid->addWidget(p.modify, 3, 1);
    grid->addWidget(p.remove, 4, 1);
    pages_.push_back(p);
    rpc_->addTab(w, QString::fromUtf8(s.caption));
    // The departments tab is added right after the first simple page, so the tab order is report
    // doctors, departments, body parts, methods, titles.
    if (pages_.size() == 1) {
      // the departments page stands second
      auto* ks = new QWidget;
      ks->setObjectName(QStringLiteral("TS_Ks"));
      auto* g = new QGridLayout(ks);
      lst_ks = new QListWidget(ks);
      lst_ks->setObjectName(QStringLiteral("lst_ks"));
      lst_sjdoc = new QListWidget(ks);
      lst_sjdoc->setObjectName(QStringLiteral("lst_sjdoc"));
      edt_ks = new QLineEdit(ks);
      edt_ks->setObjectName(QStringLiteral("edt_ks"));
      edt_sjdoc = new QLineEdit(ks);
      edt_sjdoc->setObjectName(QStringLiteral("edt_sjdoc"));
      RzBitBtn4 = button(QStringLiteral("RzBitBtn4"), QStringLiteral("增加"), ks);
      RzBitBtn5 = button(QStringLiteral("RzBitBtn5"), QStringLiteral("修改"), ks);
      RzBitBtn6 = button(QStringLiteral("RzBitBtn6"), QStringLiteral("删除"), ks);
      RzBitBtn7 = button(QStringLiteral("RzBitBtn7"), QStringLiteral("增加"), ks);
      RzBitBtn8 = button(QStringLiteral("RzBitBtn8"), QStringLiteral("修改"), ks);
      RzBitBtn9 = button(QStringLiteral("RzBitBtn9"), QStringLiteral("删除"), ks);
      g->addWidget(new QLabel(QStringLiteral("送检科室："), ks), 0, 0);
      g->addWidget(lst_ks, 1, 0, 4, 1);
      g->addWidget(new QLabel(QStringLiteral("科室名称："), ks), 1, 1);
      g->addWidget(edt_ks, 2, 1);
      auto* ksButtons = new QHBoxLayout;
      for (auto* b : {RzBitBtn4, RzBitBtn5, RzBitBtn6}) ksButtons->addWidget(b);
      g->addLayout(ksButtons, 3, 1);
      g->addWidget(new QLabel(QStringLiteral("送检医师："), ks), 0, 2);
      g->addWidget(lst_sjdoc, 1, 2, 4, 1);
      g->addWidget(new QLabel(QStringLiteral("送检医师名称："), ks), 1, 3);
      g->addWidget(edt_sjdoc, 2, 3);
      auto* docButtons = new QHBoxLayout;
      for (auto* b : {RzBitBtn7, RzBitBtn8, RzBitBtn9}) docButtons->addWidget(b);
      g->addLayout(docButtons, 3, 3);
      // Department and doctor names of eight characters show whole; the buttons beside them
      // take no more than their captions.
      for (QPushButton* b : {RzBitBtn4, RzBitBtn5, RzBitBtn6, RzBitBtn7, RzBitBtn8, RzBitBtn9}) {
        // Each button is at least as wide as its caption plus 16 pixels.
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 16);
      }
      // Wide enough for an eight-character name plus a scroll bar, both frames and 8 pixels.
      for (QListWidget* list : {lst_ks, lst_sjdoc})
        list->setMinimumWidth(
            list->fontMetrics().horizontalAdvance(QStringLiteral("心血管内科二科室")) +
            list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * list->frameWidth() + 8);
      rpc_->addTab(ks, QStringLiteral("送检科室-医生"));
    }
  }
  // The lambdas keep pointers into pages_, which hold only because pages_ is not resized after
  // this loop.
  for (auto& p : pages_) {
    SimplePage* page = &p;
    connect(p.list, &QListWidget::itemClicked, this,
            [page](QListWidgetItem* item) { page->edit->setText(item->text()); });
    connect(p.add, &QPushButton::clicked, this, [this, page] { addSimple(*page); });
    connect(p.modify, &QPushButton::clicked, this, [this, page] { modifySimple(*page); });
    connect(p.remove, &QPushButton::clicked, this, [this, page] { removeSimple(*page); });
  }
  // Clicking a department copies its name into the edit and lists that department's doctors.
  connect(lst_ks, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    edt_ks->setText(item->text());
    listDoctors();
  });
  connect(lst_sjdoc, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { edt_sjdoc->setText(item->text()); });
  // Every department change reloads the whole tab, which selects the first department again.
  connect(RzBitBtn4, &QPushButton::clicked, this, [this] {
    if (edt_ks->text().isEmpty()) return;
    reportFailure(store_.addDepartment(edt_ks->text()));
    TS_KsShow();
  });
  connect(RzBitBtn5, &QPushButton::clicked, this, [this] {
    if (edt_ks->text().isEmpty() || !hasSelection(lst_ks)) return;
    reportFailure(store_.renameDepartment(selected(lst_ks), edt_ks->text()));
    TS_KsShow();
  });
  connect(RzBitBtn6, &QPushButton::clicked, this, [this] {
    if (!hasSelection(lst_ks)) return;
    reportFailure(store_.removeDepartment(selected(lst_ks)));
    TS_KsShow();
  });
  // A new doctor is added under the selected department.
  connect(RzBitBtn7, &QPushButton::clicked, this, [this] {
    if (!hasSelection(lst_ks) || edt_sjdoc->text().isEmpty()) return;
    reportFailure(store_.addDoctor(selected(lst_ks), edt_sjdoc->text()));
    listDoctors();
  });
  connect(RzBitBtn8, &QPushButton::clicked, this, [this] {
    if (!hasSelection(lst_sjdoc) || !hasSelection(lst_ks) || edt_sjdoc->text().isEmpty()) return;
    reportFailure(store_.renameDoctor(selected(lst_ks), selected(lst_sjdoc), edt_sjdoc->text()));
    listDoctors();
  });
  // Only the selected doctor's name is passed to the store, without its department.
  connect(RzBitBtn9, &QPushButton::clicked, this, [this] {
    if (!hasSelection(lst_sjdoc)) return;
    reportFailure(store_.removeDoctor(selected(lst_sjdoc)));
    listDoctors();
  });
  // Finds the simple page whose list lives on the newly shown tab and reloads it.
  connect(rpc_, &QTabWidget::currentChanged, this, [this](int index) {
    QWidget* w = rpc_->widget(index);
    if (w && w->objectName() == QStringLiteral("TS_Ks")) return TS_KsShow();
    for (auto& p : pages_)
      if (p.list->parentWidget() == w) showSimplePage(p);
  });
  rpc_->setCurrentIndex(rpc_->count() - 1);  // "报告标题"
  showSimplePage(page(kTitlesTable));
  setFixedSize(QSize(626, 388).expandedTo(minimumSizeHint()));
}

// Returns the page for `table`, or the first page when no page matches.
TKSSetForm::SimplePage& TKSSetForm::page(const QString& table) {
  for (auto& p : pages_)
    if (p.table == table) return p;
  return pages_.front();
}

void TKSSetForm::reportError(const std::string& error) { platform::showMessage(error); }

// On failure the list keeps the items it had before.
void TKSSetForm::showSimplePage(SimplePage& p) {
  const Result<QStringList> values = store_.values(p.table);
  if (!values.succeeded()) return reportFailure(values);
  p.list->clear();
  p.list->addItems(*values);
}

// A name already in the list, by exact text, is not added again.
void TKSSetForm::addSimple(SimplePage& p) {
  if (listed(p.list, p.edit->text())) return;
  reportFailure(store_.add(p.table, p.edit->text()));
  showSimplePage(p);
}

// Renaming to a name already listed is ignored, except on the report doctors table.
void TKSSetForm::modifySimple(SimplePage& p) {
  if (!hasSelection(p.list)) return;
  if (p.table != kReportDoctorsTable && listed(p.list, p.edit->text())) return;
  reportFailure(store_.rename(p.table, selected(p.list), p.edit->text()));
  showSimplePage(p);
}

// On the report doctors page, the name in the edit is removed only when it is listed. Other pages
// remove the selected item.
void TKSSetForm::removeSimple(SimplePage& p) {
  if (p.table == kReportDoctorsTable) {
    // this page deletes what the edit holds, not the selection
    if (!listed(p.list, p.edit->text())) return;
    reportFailure(store_.remove(p.table, p.edit->text()));
  } else {
    if (!hasSelection(p.list)) return;
    reportFailure(store_.remove(p.table, selected(p.list)));
  }
  showSimplePage(p);
}

// Reloads the departments, clears the doctors list and, when any department exists, selects the
// first one and lists its doctors. If the read fails, both lists are left untouched.
void TKSSetForm::TS_KsShow() {
  const Result<QStringList> departments = store_.departments();
  if (!departments.succeeded()) return reportFailure(departments);
  lst_ks->clear();
  lst_sjdoc->clear();
  lst_ks->addItems(*departments);
  if (lst_ks->count() > 0) {
    lst_ks->setCurrentRow(0);
    listDoctors();
  }
}

// When the doctors cannot be read, valueOr({}) leaves the list empty and no message is shown.
void TKSSetForm::listDoctors() {
  lst_sjdoc->clear();
  if (!hasSelection(lst_ks)) return;
  lst_sjdoc->addItems(store_.doctorsOf(selected(lst_ks)).valueOr({}));
}

}  // namespace velmora::workstation::search
