#pragma once
// The findings templates of db/mod.mdb, table 常见病变: a tree of named nodes (zid, parent fid,
// 0 for a root), each with a findings text (表现) and a diagnosis text (诊断).

#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <vector>

namespace velmora::workstation {

struct TemplateNode {
  qint64 zid = 0;
  QString name;
};

struct TemplateTexts {
  QString name;
  QString findings;
  QString diagnosis;
};

class TemplateStore {
 public:
  explicit TemplateStore(QSqlDatabase db) : db_(std::move(db)) {}

  bool isOpen() const { return db_.isOpen(); }
  const QString& lastError() const { return error_; }

  // The children of `parentKey` in key order; on a database error what was read so far.
  std::vector<TemplateNode> children(qint64 parentKey);
  std::optional<TemplateTexts> texts(qint64 zid);
  // Appends a node and answers its new key; nullopt (nothing stored) on failure.
  std::optional<qint64> add(qint64 parentKey, const QString& name, const QString& findings,
                            const QString& diagnosis);
  // Name and both texts in one statement. False (nothing changed) on failure or for no such row.
  bool update(qint64 zid, const QString& name, const QString& findings, const QString& diagnosis);
  bool remove(qint64 zid);
  bool hasChildren(qint64 zid);

 private:
  QSqlDatabase db_;
  QString error_;
};

}  // namespace velmora::workstation
