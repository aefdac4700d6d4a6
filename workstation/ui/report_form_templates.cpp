// The main window's findings templates: the tree, the editors, and copying between the editors
// and the report.
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>

#include "core/message_sink.h"
#include "workstation/core/template_text.h"
#include "workstation/ui/page_control.h"
#include "workstation/ui/velmora_report_form.h"

namespace velmora::workstation {

namespace {

// Each template tree item keeps its row's key under this role: node.zid when loaded, or the key
// add returned when created. nodeKey reads it back.
constexpr int kRoleKey = Qt::UserRole;

// An OK-only box through the platform message sink, with the texts converted to std::string.
void showBox(const QString& text, const QString& caption, platform::MessageIcon icon) {
  platform::messageSink().show(
      {text.toStdString(), caption.toStdString(), icon, platform::MessageButtons::Ok});
}

}  // namespace

// No item, or data that does not convert to a 64-bit integer (ok stays false), gives nullopt.
// Callers can therefore tell "no key" apart from a key of 0.
std::optional<qint64> TVelmoraReportForm::nodeKey(QTreeWidgetItem* item) const {
  if (!item) return std::nullopt;
  bool ok = false;
  const qint64 key = item->data(0, kRoleKey).toLongLong(&ok);
  if (!ok) return std::nullopt;
  return key;
}

// Adds one item per child row of parentKey, under parent or at the top level when parent is null;
// start-up calls it with 0 and null to load the roots. Without a store nothing is added, and a
// failed read adds nothing through valueOr.
void TVelmoraReportForm::LoadModChildren(qint64 parentKey, QTreeWidgetItem* parent) {
  if (!templateStore_) return;
  // Blocked so the new items do not fire currentItemChanged, which would run ReloadModChildren
  // while items are still being added.
  QSignalBlocker block(w_.ModTrees);
  for (const TemplateNode& node : templateStore_->children(parentKey).valueOr({})) {
    auto* item = parent ? new QTreeWidgetItem(parent, {node.name})
                        : new QTreeWidgetItem(w_.ModTrees, {node.name});
    item->setData(0, kRoleKey, node.zid);
  }
}

// Runs on every change of current item. It rebuilds the selected node's children from the store,
// so the tree is read one level at a time as nodes are chosen.
void TVelmoraReportForm::ReloadModChildren() {
  QTreeWidgetItem* selected = w_.ModTrees->currentItem();
  if (!selected) return;
  {
    QSignalBlocker block(w_.ModTrees);
    // takeChildren detaches the items and qDeleteAll frees them. Signals are blocked so the
    // deletion cannot fire the tree's signals during the rebuild.
    qDeleteAll(selected->takeChildren());
  }
  // A node whose key cannot be read loses its children and is still expanded, empty.
  if (const auto key = nodeKey(selected)) LoadModChildren(*key, selected);
  selected->setExpanded(true);
}

// Both editors are cleared first, so a field empty in the store leaves its editor empty instead of
// showing the last template's text. With no item or no store the editors are left alone and only
// the panel is opened; that is the empty-library path from eventFilter.
void TVelmoraReportForm::ModTreesClick() {
  QTreeWidgetItem* selected = w_.ModTrees->currentItem();
  if (selected && templateStore_) {
    w_.Mod_sj->clear();
    w_.Mod_jl->clear();
    const auto key = nodeKey(selected);
    const std::optional<TemplateTexts> texts =
        key ? templateStore_->texts(*key).valueOr(std::nullopt) : std::nullopt;
    // Texts that cannot be read end the click here, so the panel is not opened for them.
    if (!texts) return;
    if (!texts->findings.isEmpty()) w_.Mod_sj->setPlainText(texts->findings);
    if (!texts->diagnosis.isEmpty()) w_.Mod_jl->setPlainText(texts->diagnosis);
  }
  // A height under 10 counts as closed, since closing sets it to 0. Opening the panel also turns
  // the report to its text page, so the editors and the report texts are seen together.
  if (w_.Mod_NeiRongPanel->height() < 10) {
    w_.MainRepPageControl->setCurrentWidget(w_.TabSheet3);
    setTemplateContentOpen(true);
  }
}

// child adds under the selected node; otherwise the new node goes beside it, under the same
// parent. Either way the node takes the two editors' current texts. The default input box returns
// its starting value, empty here, when cancelled, so a cancelled child name is refused below.
void TVelmoraReportForm::addTemplateNode(bool child) {
  const QString findings = w_.Mod_sj->toPlainText();
  const QString diagnosis = w_.Mod_jl->toPlainText();
  const QString name = child ? inputBox(QStringLiteral("增加子结点"),
                                        QStringLiteral("请输入要增加的模板名称"), QString())
                             : inputBox(QStringLiteral("增加同级结点"),
                                        QStringLiteral("请输入要增加的模板名称"), QString());
  if (child && name.isEmpty()) {
    showBox(QStringLiteral("请按确认重新输入结点名称!"),
            QStringLiteral("注意:  结点名称输入不正确！"), platform::MessageIcon::Error);
    return;
  }
  QTreeWidgetItem* selected = w_.ModTrees->currentItem();
  // Example: with a top-level item A selected, a child goes under A. A sibling gets A->parent(),
  // which is null, so it lands at the top level, as it also does when nothing is selected.
  QTreeWidgetItem* parent = child ? selected : (selected ? selected->parent() : nullptr);
  // Top-level nodes are stored under parent key 0, the key start-up reads the roots from.
  const qint64 parentKey = nodeKey(parent).value_or(0);
  // The node goes in only with the key of its own new row; a failed insert edits nothing.
  const Result<qint64> key = templateStore_
                                 ? templateStore_->add(parentKey, name, findings, diagnosis)
                                 : Result<qint64>(failure("no template database"));
  if (!key.succeeded()) {
    if (child)
      showBox(QStringLiteral("增加子结点失败，请重新增加子结点!"),
              QStringLiteral("注意:  增加子结点失败！"), platform::MessageIcon::Error);
    else
      showBox(QStringLiteral("增加结点失败，请重新增加结点!"),
              QStringLiteral("注意:  增加结点失败！"), platform::MessageIcon::Error);
    return;
  }
  // Blocked so setCurrentItem fires neither ReloadModChildren nor anything else; the editors keep
  // the texts that were just stored.
  QSignalBlocker block(w_.ModTrees);
  auto* item =
      parent ? new QTreeWidgetItem(parent, {name}) : new QTreeWidgetItem(w_.ModTrees, {name});
  item->setData(0, kRoleKey, *key);
  w_.ModTrees->setCurrentItem(item);
}

void TVelmoraReportForm::AddModClick() { addTemplateNode(false); }
void TVelmoraReportForm::AddChildModeClick() { addTemplateNode(true); }

// Rewrites the selected node's name and both texts from the editors. The tree's caption changes
// only after the store accepted the update, so the two show the same name.
void TVelmoraReportForm::EditModeClick() {
  QTreeWidgetItem* selected = w_.ModTrees->currentItem();
  if (!selected) {
    showBox(QStringLiteral("模板没有选中,请选中一个模板结点!!"), QStringLiteral("提示:"),
            platform::MessageIcon::Error);
    return;
  }
  const QString name = inputBox(QStringLiteral("修改模板"),
                                QStringLiteral("请输入要修改的模板名称"), selected->text(0));
  if (name.isEmpty()) {
    showBox(QStringLiteral("结点名称为空,请输入结点名称!"), QStringLiteral("结点名称"),
            platform::MessageIcon::Error);
    return;
  }
  const auto key = nodeKey(selected);
  if (!key || !templateStore_) return platform::showMessage(std::string());
  const Result<void> updated =
      templateStore_->update(*key, name, w_.Mod_sj->toPlainText(), w_.Mod_jl->toPlainText());
  if (!updated.succeeded()) return platform::showMessage(updated.reason());
  selected->setText(0, name);
}

// Only a leaf can be deleted; a node with children is refused with a message until they are
// removed. Any answer but Yes cancels, and the item is freed only after the store removed its row.
void TVelmoraReportForm::DeleteModeClick() {
  QTreeWidgetItem* selected = w_.ModTrees->currentItem();
  if (!selected) return;
  const std::string caption = "提示: 删除当前模板";
  if (selected->childCount() > 0) {
    platform::messageSink().show({"当前结点下还有子结点，请先删除子结点？", caption,
                                  platform::MessageIcon::Question, platform::MessageButtons::Ok});
    return;
  }
  const auto answer =
      platform::messageSink().show({"真的要删除吗？", caption, platform::MessageIcon::Question,
                                    platform::MessageButtons::YesNo});
  if (answer != platform::MessageAnswer::Yes) return;
  const auto key = nodeKey(selected);
  if (!key || !templateStore_) return platform::showMessage(std::string());
  if (const Result<void> removed = templateStore_->remove(*key); !removed.succeeded())
    return platform::showMessage(removed.reason());
  // Deleting the current item moves the current item to another one; with signals blocked, that
  // move does not run ReloadModChildren.
  QSignalBlocker block(w_.ModTrees);
  delete selected;
}

void TVelmoraReportForm::appendParagraph(QTextEdit* edit, const QString& text) {
  // An empty document takes the text as a whole. Otherwise the text goes into a new block at the
  // end, so "A" followed by "B" gives two paragraphs, "A" and "B".
  if (edit->document()->isEmpty()) {
    edit->setPlainText(text);
    return;
  }
  // As plain text: a template may hold "<b>" or "&lt;" that are meant literally.
  QTextCursor cursor(edit->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertBlock();
  cursor.insertText(text);
}

// Findings go to findings and diagnosis to diagnosis, each passed through cleanTemplateText. The
// report's text is added to, never replaced.
void TVelmoraReportForm::AddModToReportExecute() {
  appendParagraph(w_.jc_sj, cleanTemplateText(w_.Mod_sj->toPlainText()));
  appendParagraph(w_.jc_jl, cleanTemplateText(w_.Mod_jl->toPlainText()));
}

// The reverse direction: the report's texts are appended to the template editors, so what the
// editors already hold is kept.
void TVelmoraReportForm::copyReportToTemplate() {
  appendParagraph(w_.Mod_sj, cleanTemplateText(w_.jc_sj->toPlainText()));
  appendParagraph(w_.Mod_jl, cleanTemplateText(w_.jc_jl->toPlainText()));
}

}  // namespace velmora::workstation
