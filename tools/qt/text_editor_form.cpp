/*
 * Implements the floating text editor as a Qt tool window holding a frameless QPlainTextEdit,
 * hidden until showEditor sizes, fills and focuses it. Losing the activation and closing both lead
 * to deactivated, which calls onDeactivate only while the window is visible and is not being
 * hidden by hideEditor.
 */
#include "tools/qt/text_editor_form.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "tools/qt/qt_tool_canvas.h"

namespace velmora::tools {

TextEditorForm::TextEditorForm(QWidget* owner)
    : QWidget(owner, Qt::Tool), memo_(new QPlainTextEdit(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(memo_);
  memo_->setFrameShape(QFrame::NoFrame);
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont f = memo_->font();
  f.setPointSize(12);
  memo_->setFont(f);
  hide();
}

void TextEditorForm::showEditor(const EditorPlacement& place, const ToolFont& font,
                                const std::string& text) {
  QFont f = qFontOf(font);  // name, style and size; the colour stays the editor's
  memo_->setFont(f);
  setGeometry(place.left, place.top, place.width, place.height);
  memo_->setPlainText(QString::fromStdString(text));
  memo_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  show();
  raise();
  activateWindow();
  memo_->setFocus();
}

std::string TextEditorForm::editorText() const { return memo_->toPlainText().toStdString(); }

void TextEditorForm::hideEditor() {
  // The flag suppresses the callback while hide() runs, because hiding can itself take away the
  // window's activation.
  hiding_ = true;
  hide();
  hiding_ = false;
}

void TextEditorForm::deactivated() {
  // An already hidden window that gets closed or loses activation stores nothing.
  if (hiding_ || !isVisible()) return;
  if (onDeactivate) onDeactivate();
}

void TextEditorForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) deactivated();
}

void TextEditorForm::closeEvent(QCloseEvent* event) {
  // Runs before the base handler, while isVisible is still true, so closing stores the text.
  deactivated();
  QWidget::closeEvent(event);
}

}  // namespace velmora::tools
