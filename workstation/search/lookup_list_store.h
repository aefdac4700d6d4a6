#pragma once
// The lookup lists of the case database as the lookup-list editor changes them: the four simple
// lists (本科医师, 检查部位, 检查方法, 报告标题) and the referring departments with their doctors.
// Table names are fixed; every value is bound.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <optional>

#include "workstation/core/result.h"

namespace velmora::workstation::search {

class LookupListStore {
 public:
  explicit LookupListStore(QSqlDatabase db) : db_(std::move(db)) {}

  // Distinct values of a simple list's table in table order (empty values included).
  Result<QStringList> values(const QString& table);
  Result<void> add(const QString& table, const QString& text);
  // The first row holding `from` takes `to` (none: nothing changes).
  Result<void> rename(const QString& table, const QString& from, const QString& to);
  Result<void> remove(const QString& table, const QString& text);

  // Distinct non-empty department names in table order.
  Result<QStringList> departments();
  // nullopt when no department has the name (or its key is empty).
  Result<std::optional<qint64>> departmentKey(const QString& department);
  // Distinct non-empty doctors of that department.
  Result<QStringList> doctorsOf(const QString& department);
  // False when a department has the name already.
  Result<bool> addDepartment(const QString& name);
  Result<void> renameDepartment(const QString& from, const QString& to);
  Result<void> removeDepartment(const QString& name);  // its doctors stay
  // False when there is no such department.
  Result<bool> addDoctor(const QString& department, const QString& name);
  // Renames the doctor of that department only; false when there is no such department.
  Result<bool> renameDoctor(const QString& department, const QString& from, const QString& to);
  Result<void> removeDoctor(const QString& name);  // in every department

 private:
  Result<QSqlQuery> run(const QString& sql, const QVariantList& values);
  Result<void> exec(const QString& sql, const QVariantList& values);
  Result<QStringList> column(const QString& sql, const QVariantList& values, bool skipEmpty);

  QSqlDatabase db_;
};

inline const QString kReportDoctorsTable = QStringLiteral("本科医师");
inline const QString kBodyPartsTable = QStringLiteral("检查部位");
inline const QString kMethodsTable = QStringLiteral("检查方法");
inline const QString kTitlesTable = QStringLiteral("报告标题");

}  // namespace velmora::workstation::search
