#pragma once
// The text tool's floating editor: a sizable tool window filled by a plain text edit. It
// reports losing the activation or being closed, which stores the text.

#include <QPlainTextEdit>
#include <QWidget>
#include <functional>

#include "tools/core/text_tool.h"

namespace velmora::tools {

class TextEditorForm : public QWidget, public TextEditorWindow {
 public:
  explicit TextEditorForm(QWidget* owner = nullptr);

  // Called when the window loses the activation or is closed while shown.
  std::function<void()> onDeactivate;

  void showEditor(const EditorPlacement& place, const ToolFont& font,
                  const std::string& text) override;
  std::string editorText() const override;
  void hideEditor() override;

  QPlainTextEdit* memo() const { return memo_; }

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void deactivated();

  QPlainTextEdit* memo_;
  bool hiding_ = false;
};

}  // namespace velmora::tools
