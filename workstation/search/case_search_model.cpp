/*
 * A table model over a case search's hits that reads its rows only when a view shows them. search
 * runs keysSql and keeps just the ordered StudyKeys. data goes through hitAt to page(), which
 * returns a kept page, a placeholder for a page that failed, or a fresh read by readPage using an
 * IN list of that page's keys. At most kKeptPages read pages stay in pages_; recent_ orders them
 * most recently used first, and the least recently used one is dropped. A failed read leaves an
 * empty placeholder in unread_ and sends a queued pageUnread; retryUnread and caseAt drop
 * placeholders so their pages are read again.
 */
#include "case_search_model.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <iterator>

#include "findings_text.h"
#include "workstation/core/database.h"

namespace velmora::workstation::search {
namespace {

struct GridColumn {
  const char* field;
  const char* title;
};
// The position of each entry here is its grid column. readPage selects these fields in this order
// after four fixed columns, so this order and kFirstCell must agree.
constexpr GridColumn kColumns[] = {
    {"PatientID", "PID"},
    {"StudyID", "检查号"},
    {"Name", "姓名"},
    {"CName", "中文姓名"},
    {"Sex", "性别"},
    {"Age", "年龄"},
    {"StudyDate", "检查日期"},
    {"Department", "送检科室"},
    {"ReferDoctor", "送检医师"},
    {"BodyPart", "检查部位"},
    {"Method", "检查方法"},
    {"ReportDate", "报告日期"},
    {"Finding", "检查所见"},
    {"Diagnosis", "诊断意见"},
    {"ReportDoctor", "报告医生"},
    {"ApproveDoctor", "审核医生"},
    {"ReportTitle", "检查类型"},
    {"HospitalizedNo", "住院号"},
    {"BedNo", "病例号"},
    {"Device", "检查设备"},
    {"MCOINo", "病例号"},
};
constexpr int kColumnCount = static_cast<int>(std::size(kColumns));

// These two columns hold stored report text, which readPage decodes to plain text before showing
// it.
bool isReportText(const char* field) {
  return qstrcmp(field, "Finding") == 0 || qstrcmp(field, "Diagnosis") == 0;
}

}  // namespace

CaseSearchModel::CaseSearchModel(QSqlDatabase db, QObject* parent)
    : QAbstractTableModel(parent), db_(std::move(db)) {}

// A linear scan of kColumns. A study field outside the grid, such as Modality, gives -1.
int CaseSearchModel::columnOf(const char* field) {
  for (int c = 0; c < kColumnCount; ++c)
    if (qstrcmp(kColumns[c].field, field) == 0) return c;
  return -1;
}

// The clearing sits between beginResetModel and endResetModel so that attached views drop every
// row at once.
void CaseSearchModel::clear() {
  beginResetModel();
  keys_.clear();
  pages_.clear();
  recent_.clear();
  unread_.clear();
  pagesRead_ = 0;
  endResetModel();
}

// clear runs first, so on any failure the model is left empty. Values are bound by position, in
// the order of the query's '?' marks.
Result<void> CaseSearchModel::search(const CaseSearchQuery& query) {
  clear();
  QSqlQuery q(db_);
  q.setForwardOnly(true);
  bool ok = q.prepare(QString::fromStdString(query.keysSql));
  for (const auto& v : query.values) q.addBindValue(QString::fromStdString(v));
  if (!ok || !q.exec()) return sqlFailure(q.lastError());
  std::vector<qint64> keys;
  while (q.next()) keys.push_back(q.value(0).toLongLong());
  // next() also returns false when the database stops the read, so an error here means the key
  // list is incomplete and is not shown.
  if (q.lastError().isValid()) return sqlFailure(q.lastError());
  beginResetModel();
  keys_ = std::move(keys);
  endResetModel();
  return {};
}

// A placeholder with the same number of rows as the real page, with empty cells and read=false.
// For example, with 300 keys, page 2 starts at key 256 and holds min(128, 44) = 44 rows.
CaseSearchModel::Page CaseSearchModel::unreadPage(int number) const {
  const size_t first = static_cast<size_t>(number) * kPageRows;
  Page page(std::min<size_t>(kPageRows, keys_.size() - first));
  for (size_t i = 0; i < page.size(); ++i) {
    page[i].studyKey = keys_[first + i];
    page[i].read = false;
    page[i].cells = QStringList(kColumnCount, QString());
  }
  return page;
}

// Builds one statement with a '?' for each of the page's keys. Rows can return in any order, so
// `at` maps each StudyKey to its row in the page. A key that returns no row keeps found=false.
std::optional<CaseSearchModel::Page> CaseSearchModel::readPage(int number) const {
  const size_t first = static_cast<size_t>(number) * kPageRows;
  const size_t count = std::min<size_t>(kPageRows, keys_.size() - first);
  QString sql = QStringLiteral("select StudyKey, Modality, StudyUID, ReportFilePath");
  for (const auto& c : kColumns) sql += QStringLiteral(", ") + QString::fromUtf8(c.field);
  sql += QStringLiteral(" from study where StudyKey in (");
  for (size_t i = 0; i < count; ++i) sql += i ? QStringLiteral(",?") : QStringLiteral("?");
  sql += QLatin1Char(')');
  Page page(count);
  std::map<qint64, size_t> at;
  for (size_t i = 0; i < count; ++i) {
    page[i].studyKey = keys_[first + i];
    page[i].cells = QStringList(kColumnCount, QString());
    at.emplace(keys_[first + i], i);
  }
  QSqlQuery q(db_);
  q.setForwardOnly(true);
  // Records the database's reason in readFailure_, which is mutable so that a const read can set
  // it, and yields no page.
  const auto failed = [&] {
    readFailure_ = QString::fromStdString(sqlFailure(q.lastError()).reason);
    return std::nullopt;
  };
  if (!q.prepare(sql)) return failed();
  for (size_t i = 0; i < count; ++i) q.addBindValue(keys_[first + i]);
  if (!q.exec()) return failed();
  // StudyKey, Modality, StudyUID and ReportFilePath come before the grid columns.
  constexpr int kFirstCell = 4;
  while (q.next()) {
    auto it = at.find(q.value(0).toLongLong());
    if (it == at.end()) continue;
    Case& hit = page[it->second];
    hit.found = true;
    hit.modality = q.value(1).toString();
    hit.studyUid = q.value(2).toString();
    hit.reportFilePath = q.value(3).toString();
    for (int c = 0; c < kColumnCount; ++c) {
      QString value = q.value(kFirstCell + c).toString();
      // Only the shown rows' report texts are decoded.
      if (isReportText(kColumns[c].field))
        value = QString::fromStdString(print::findingsPlainText(value.toStdString())).simplified();
      hit.cells[c] = std::move(value);
    }
  }
  // A read stopped by the database is no list of deleted rows.
  if (q.lastError().isValid()) return failed();
  // Counts only reads that succeeded.
  ++pagesRead_;
  return page;
}

// Pages are looked up in this order: kept pages, which move to the front of recent_; then
// placeholders, which are neither read again nor reported again; then a database read. The
// returned reference points into a map and can be invalidated when a later read evicts its page.
const CaseSearchModel::Page& CaseSearchModel::page(int number, bool tell) const {
  auto it = pages_.find(number);
  if (it != pages_.end()) {
    recent_.remove(number);
    recent_.push_front(number);
    return it->second;
  }
  if (auto unread = unread_.find(number); unread != unread_.end()) return unread->second;
  std::optional<Page> read = readPage(number);
  if (!read) {
    // Sent queued because data() may run while a view paints. The reason is copied now, so a later
    // failure cannot change it.
    if (tell)
      QMetaObject::invokeMethod(
          const_cast<CaseSearchModel*>(this),
          [this, reason = readFailure_] { emit pageUnread(reason); }, Qt::QueuedConnection);
    // The placeholder is stored so this page is reported once, not again on every repaint, until
    // retryUnread or caseAt removes it.
    return unread_.emplace(number, unreadPage(number)).first->second;
  }
  // With 16 pages kept, reading a 17th page first drops the page at the back of recent_.
  if (static_cast<int>(pages_.size()) >= kKeptPages) {
    pages_.erase(recent_.back());
    recent_.pop_back();
  }
  recent_.push_front(number);
  return pages_.emplace(number, std::move(*read)).first->second;
}

// dataChanged covers every cell, so views ask again and page() reads each dropped page anew.
void CaseSearchModel::retryUnread() {
  if (unread_.empty()) return;
  unread_.clear();
  emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
}

// Row 300, for example, is page 300/128 = 2 at index 300%128 = 44.
const CaseSearchModel::Case* CaseSearchModel::hitAt(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  return &page(row / kPageRows)[static_cast<size_t>(row % kPageRows)];
}

// Returns a copy, which stays valid after later reads evict its page. The lookup runs with
// tell=false, so a failed page returns rows with read=false and sends no signal.
std::optional<CaseSearchModel::Case> CaseSearchModel::caseAt(int row) const {
  if (row < 0 || row >= rowCount()) return std::nullopt;
  // The caller tells a failure itself.
  unread_.erase(row / kPageRows);
  return page(row / kPageRows, false)[static_cast<size_t>(row % kPageRows)];
}

int CaseSearchModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(keys_.size());
}

int CaseSearchModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant CaseSearchModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  const Case* hit = hitAt(index.row());
  if (!hit || index.column() < 0 || index.column() >= kColumnCount) return {};
  return hit->cells[index.column()];
}

// Vertical headers keep the base class's row numbers, and horizontal headers take their titles
// from kColumns.
QVariant CaseSearchModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Vertical)
    return QAbstractTableModel::headerData(section, orientation, role);
  if (role != Qt::DisplayRole) return {};
  if (section < 0 || section >= kColumnCount) return {};
  return QString::fromUtf8(kColumns[section].title);
}

}  // namespace velmora::workstation::search
