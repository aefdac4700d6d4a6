#pragma once
// The hits of a case search as a table model that reads its rows as they are shown: the search
// itself gives only the StudyKey of each hit, in order; the columns are read a page of rows at a
// time when a view asks for them, and only the most recently shown pages are kept.

#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <QStringList>
#include <list>
#include <map>
#include <optional>
#include <vector>

#include "case_search_query.h"
#include "workstation/core/result.h"

namespace velmora::workstation::search {

class CaseSearchModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kPageRows = 128;  // rows read in one statement
  static constexpr int kKeptPages = 16;  // pages kept once read

  // One hit as read: the grid's cells plus what opening and deleting it need.
  struct Case {
    qint64 studyKey = 0;
    bool found = false;  // false when the row was deleted since the search
    bool read = true;    // false when its page could not be read (the database locked)
    QStringList cells;   // one per grid column
    QString modality, studyUid, reportFilePath;
  };

  explicit CaseSearchModel(QSqlDatabase db, QObject* parent = nullptr);

  // Runs `query` (its keysSql) and shows its hits; on a failure the model is empty and the
  // database's reason is returned.
  Result<void> search(const CaseSearchQuery& query);
  void clear();

  // The hit in `row`, read when not kept (a page that could not be read is tried again); none
  // when `row` is out of range.
  std::optional<Case> caseAt(int row) const;
  // Why the last page read failed.
  const QString& readFailure() const { return readFailure_; }
  // The pages that could not be read are read again when next shown.
  void retryUnread();

  // The grid's column of a field of `study`, or -1.
  static int columnOf(const char* field);

  // Pages read from the database since the last search.
  int pagesRead() const { return pagesRead_; }

 signals:
  // A page of hits could not be read; it is shown empty, not kept, until retryUnread(). Sent
  // queued, never from inside a view's painting.
  void pageUnread(const QString& reason) const;

 public:
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  using Page = std::vector<Case>;
  const Case* hitAt(int row) const;  // valid until the next page is read
  // A page that cannot be read is told (pageUnread) when `tell`.
  const Page& page(int number, bool tell = true) const;
  std::optional<Page> readPage(int number) const;
  Page unreadPage(int number) const;

  QSqlDatabase db_;
  std::vector<qint64> keys_;
  // Read pages by number, and their numbers from the most recently used on.
  mutable std::map<int, Page> pages_;
  mutable std::list<int> recent_;
  mutable int pagesRead_ = 0;
  // Pages whose read failed, shown empty and not read again until retryUnread() or caseAt().
  mutable std::map<int, Page> unread_;
  mutable QString readFailure_;
};

}  // namespace velmora::workstation::search
