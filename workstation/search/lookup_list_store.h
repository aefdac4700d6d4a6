#pragma once
// The lookup lists of the case database as the lookup-list editor changes them: the four simple
// lists (本科医师, 检查部位, 检查方法, 报告标题) and the referring departments with their doctors.
// Table names are fixed; every value is bound.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmora::workstation::search {

class LookupListStore {
 public:
  explicit LookupListStore(QSqlDatabase db) : db_(std::move(db)) {}

  // Distinct values of a simple list's table in table order (empty values included).
  QStringList values(const QString& table);
  bool add(const QString& table, const QString& text);
  // The first row holding `from` takes `to`; false when there is none or on error.
  bool rename(const QString& table, const QString& from, const QString& to);
  bool remove(const QString& table, const QString& text);

  // Distinct non-empty department names in table order.
  QStringList departments();
  std::optional<qint64> departmentKey(const QString& department);
  // Distinct non-empty doctors of that department.
  QStringList doctorsOf(const QString& department);
  bool addDepartment(const QString& name);  // when no department has the name
  bool renameDepartment(const QString& from, const QString& to);
  bool removeDepartment(const QString& name);  // its doctors stay
  bool addDoctor(const QString& department, const QString& name);
  // Renames the doctor of that department only.
  bool renameDoctor(const QString& department, const QString& from, const QString& to);
  bool removeDoctor(const QString& name);  // in every department

  const QString& lastError() const { return error_; }

 private:
  std::optional<QSqlQuery> run(const QString& sql, const QVariantList& values);
  bool exec(const QString& sql, const QVariantList& values);
  QStringList column(const QString& sql, const QVariantList& values, bool skipEmpty);

  QSqlDatabase db_;
  QString error_;
};

inline const QString kReportDoctorsTable = QStringLiteral("本科医师");
inline const QString kBodyPartsTable = QStringLiteral("检查部位");
inline const QString kMethodsTable = QStringLiteral("检查方法");
inline const QString kTitlesTable = QStringLiteral("报告标题");

}  // namespace velmora::workstation::search
