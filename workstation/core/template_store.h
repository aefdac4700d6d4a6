#pragma once
// The findings templates of db/mod.mdb, table 常见病变: a tree of named nodes (zid, parent fid,
// 0 for a root), each with a findings text (表现) and a diagnosis text (诊断).

#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <vector>

#include "workstation/core/result.h"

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

  // The children of `parentKey` in key order.
  Result<std::vector<TemplateNode>> children(qint64 parentKey);
  // The texts of a node (stored RTF read as plain text); nullopt when there is no such node.
  Result<std::optional<TemplateTexts>> texts(qint64 zid);
  // Appends a node and answers its new key; nothing is stored on failure.
  Result<qint64> add(qint64 parentKey, const QString& name, const QString& findings,
                     const QString& diagnosis);
  // Name and both texts in one statement. Fails (nothing changed) also for no such row.
  Result<void> update(qint64 zid, const QString& name, const QString& findings,
                      const QString& diagnosis);
  Result<void> remove(qint64 zid);
  Result<bool> hasChildren(qint64 zid);

 private:
  QSqlDatabase db_;
};

}  // namespace velmora::workstation
