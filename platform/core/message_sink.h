#pragma once
// Every message box of the system goes through a MessageSink: the GUI shows a QMessageBox,
// tests record what would have been shown. Texts are UTF-8.

#include <string>

namespace velmora::platform {

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MessageAnswer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

struct Message {
  std::string text;
  std::string caption;
  MessageIcon icon = MessageIcon::None;
  MessageButtons buttons = MessageButtons::Ok;
};

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual MessageAnswer show(const Message& message) = 0;
};

// The process-wide sink. Until a program or test installs one, messages go to stderr and are
// answered with the first button.
MessageSink& messageSink();
// Installs `sink` (not owned; nullptr restores the stderr sink). Returns the previous one.
MessageSink* setMessageSink(MessageSink* sink);

// The caption of boxes that name none (the application title, "" until set). UTF-8.
void setApplicationTitle(const std::string& title);
const std::string& applicationTitle();

// A plain information box with an OK button, captioned with the application title.
void showMessage(const std::string& text);

}  // namespace velmora::platform
