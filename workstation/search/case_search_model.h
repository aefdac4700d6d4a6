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
    QStringList cells;   // one per grid column
    QString modality, studyUid, reportFilePath;
  };

  explicit CaseSearchModel(QSqlDatabase db, QObject* parent = nullptr);

  // Runs `query` (its keysSql) and shows its hits; on a failure the model is empty and the
  // database's reason is returned.
  Result<void> search(const CaseSearchQuery& query);
  void clear();

  // The hit in `row`, read when not kept; none when `row` is out of range.
  std::optional<Case> caseAt(int row) const;

  // The grid's column of a field of `study`, or -1.
  static int columnOf(const char* field);

  // Pages read from the database since the last search.
  int pagesRead() const { return pagesRead_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  using Page = std::vector<Case>;
  const Case* hitAt(int row) const;  // valid until the next page is read
  const Page& page(int number) const;
  Page readPage(int number) const;

  QSqlDatabase db_;
  std::vector<qint64> keys_;
  // Read pages by number, and their numbers from the most recently used on.
  mutable std::map<int, Page> pages_;
  mutable std::list<int> recent_;
  mutable int pagesRead_ = 0;
};

}  // namespace velmora::workstation::search
