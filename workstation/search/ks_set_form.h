#pragma once
// TKSSetForm "其它设置": edits the lookup lists of the case database, one page per list, and the
// referring departments with their doctors. Database errors are shown and leave the list as it was.

#include <QDialog>

#include "lookup_list_store.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace velmora::workstation::search {

class TKSSetForm : public QDialog {
  Q_OBJECT
 public:
  explicit TKSSetForm(QSqlDatabase db, QWidget* parent = nullptr);

  // The simple pages, in page order: 本科医生, 检查部位, 检查方法, 报告标题.
  struct SimplePage {
    QString table;
    QListWidget* list = nullptr;
    QLineEdit* edit = nullptr;
    QPushButton *add = nullptr, *modify = nullptr, *remove = nullptr;
  };
  SimplePage& page(const QString& table);
  QTabWidget* rpc() const { return rpc_; }
  QListWidget* lst_ks = nullptr;
  QListWidget* lst_sjdoc = nullptr;
  QLineEdit* edt_ks = nullptr;
  QLineEdit* edt_sjdoc = nullptr;
  QPushButton *RzBitBtn4 = nullptr, *RzBitBtn5 = nullptr, *RzBitBtn6 = nullptr;
  QPushButton *RzBitBtn7 = nullptr, *RzBitBtn8 = nullptr, *RzBitBtn9 = nullptr;

  // Page show handlers: reload the page's lists from the database.
  void showSimplePage(SimplePage& page);
  void TS_KsShow();

 private:
  void addSimple(SimplePage& page);
  void modifySimple(SimplePage& page);
  void removeSimple(SimplePage& page);
  void listDoctors();
  // Shows the reason of a failed step; a step that did its work shows nothing.
  template <class T>
  void reportFailure(const Result<T>& step) {
    if (!step.succeeded()) reportError(step.reason());
  }
  void reportError(const std::string& error);

  LookupListStore store_;
  QTabWidget* rpc_ = nullptr;
  std::vector<SimplePage> pages_;
};

}  // namespace velmora::workstation::search
