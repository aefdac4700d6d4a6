/*
 * Shows a Message as a modal QMessageBox and maps the clicked button back to a MessageAnswer. The
 * icon and the plain text come from the message. The caption comes from the message too, or is the
 * application title when the message has none. A spacer widens the box so the title fits beside
 * the frame's controls. The buttons are built from a fixed table of Chinese labels and roles, the
 * first one becomes the default, and a close without a listed click gives the same answer as
 * Escape.
 */
#include "qt/qt_message_sink.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace velmora::platform {
namespace {

// The window manager's title bar beside the title: the window's icon, three buttons, margins.
constexpr int kTitleFrameRoom = 120;

// MessageIcon::None and any value outside the enum both give NoIcon.
QMessageBox::Icon toQt(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Warning:
      return QMessageBox::Warning;
    case MessageIcon::Error:
      return QMessageBox::Critical;
    case MessageIcon::Question:
      return QMessageBox::Question;
    case MessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

// One push button: the answer it reports, its UTF-8 label with an optional & mnemonic, and the Qt
// role that places it in the button row.
struct ButtonSpec {
  MessageAnswer answer;
  const char* text;
  QMessageBox::ButtonRole role;
};

// The vector's order is the order in which the buttons are added, so its first entry becomes the
// default button. A value outside the enum gets a single OK button.
std::vector<ButtonSpec> buttonsOf(MessageButtons buttons) {
  const ButtonSpec ok{MessageAnswer::Ok, "确定", QMessageBox::AcceptRole};
  const ButtonSpec cancel{MessageAnswer::Cancel, "取消", QMessageBox::RejectRole};
  const ButtonSpec yes{MessageAnswer::Yes, "是(&Y)", QMessageBox::YesRole};
  const ButtonSpec no{MessageAnswer::No, "否(&N)", QMessageBox::NoRole};
  const ButtonSpec retry{MessageAnswer::Retry, "重试(&R)", QMessageBox::AcceptRole};
  const ButtonSpec abort{MessageAnswer::Abort, "中止(&A)", QMessageBox::RejectRole};
  const ButtonSpec ignore{MessageAnswer::Ignore, "忽略(&I)", QMessageBox::AcceptRole};
  switch (buttons) {
    case MessageButtons::Ok:
      return {ok};
    case MessageButtons::OkCancel:
      return {ok, cancel};
    case MessageButtons::YesNo:
      return {yes, no};
    case MessageButtons::YesNoCancel:
      return {yes, no, cancel};
    case MessageButtons::RetryCancel:
      return {retry, cancel};
    case MessageButtons::AbortRetryIgnore:
      return {abort, retry, ignore};
  }
  return {ok};
}

// What closing the box with Escape or the title bar answers.
MessageAnswer escapeAnswer(MessageButtons buttons) {
  // YesNo has no Cancel, so No stands in for it, and AbortRetryIgnore answers Abort. OkCancel,
  // YesNoCancel and RetryCancel fall to Cancel.
  switch (buttons) {
    case MessageButtons::Ok:
      return MessageAnswer::Ok;
    case MessageButtons::YesNo:
      return MessageAnswer::No;
    case MessageButtons::AbortRetryIgnore:
      return MessageAnswer::Abort;
    default:
      return MessageAnswer::Cancel;
  }
}

}  // namespace

MessageAnswer QtMessageSink::show(const Message& message) {
  // QPointer reads null once the given parent is destroyed, so a destroyed parent falls back to
  // the active window, like no parent at all.
  QWidget* parent = parent_ ? parent_.data() : QApplication::activeWindow();
  QMessageBox box(parent);
  box.setIcon(toQt(message.icon));
  const std::string& caption = message.caption.empty() ? applicationTitle() : message.caption;
  box.setWindowTitle(QString::fromStdString(caption));
  box.setText(QString::fromStdString(message.text));
  // Plain text keeps characters like < in the message from being read as rich-text markup.
  box.setTextFormat(Qt::PlainText);
  // A box narrower than its title has the title cut by the window manager: the box is as wide as
  // the title in a bold face and the frame's icon and buttons beside it.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    QFont bold = box.font();
    bold.setBold(true);
    // Example: a title 200 pixels wide in bold gives a spacer 320 pixels wide, placed in a new row
    // that spans every column.
    const int width = QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + kTitleFrameRoom;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }

  const auto specs = buttonsOf(message.buttons);
  std::vector<QPushButton*> pushButtons;
  for (const ButtonSpec& spec : specs)
    pushButtons.push_back(box.addButton(QString::fromUtf8(spec.text), spec.role));
  // buttonsOf never returns an empty list, so front() is the first listed button, e.g. Yes for
  // YesNoCancel.
  box.setDefaultButton(pushButtons.front());
  const MessageAnswer onEscape = escapeAnswer(message.buttons);
  for (size_t i = 0; i < specs.size(); ++i)
    if (specs[i].answer == onEscape) box.setEscapeButton(pushButtons[i]);

  box.exec();
  for (size_t i = 0; i < specs.size(); ++i)
    if (box.clickedButton() == pushButtons[i]) return specs[i].answer;
  // Reached when no listed button was clicked; that close is answered like Escape.
  return onEscape;
}

}  // namespace velmora::platform
