/*
 * Keeps the process-wide sink pointer and the application title as file-level globals. Until
 * setMessageSink installs another, messages go to a sink that prints them to stderr and answers
 * without waiting. showMessage builds an OK box captioned with the current title and passes it to
 * whichever sink is current.
 */
#include "core/message_sink.h"

#include <cstdio>

namespace velmora::platform {
namespace {

class StderrSink final : public MessageSink {
 public:
  MessageAnswer show(const Message& message) override {
    std::fprintf(stderr, "[%s] %s\n", message.caption.c_str(), message.text.c_str());
    // Each answer is the first button of its set, so an unattended run takes that path.
    switch (message.buttons) {
      case MessageButtons::YesNo:
      case MessageButtons::YesNoCancel:
        return MessageAnswer::Yes;
      case MessageButtons::RetryCancel:
        return MessageAnswer::Retry;
      case MessageButtons::AbortRetryIgnore:
        return MessageAnswer::Abort;
      default:
        return MessageAnswer::Ok;
    }
  }
};

StderrSink stderrSink;
MessageSink* current = &stderrSink;
std::string title;

}  // namespace

MessageSink& messageSink() { return *current; }

MessageSink* setMessageSink(MessageSink* sink) {
  MessageSink* previous = current;
  // nullptr falls back to the stderr sink, so current is never null and messageSink() can
  // dereference it.
  current = sink ? sink : &stderrSink;
  return previous;
}

void setApplicationTitle(const std::string& text) { title = text; }

const std::string& applicationTitle() { return title; }

void showMessage(const std::string& text) {
  current->show(Message{text, title, MessageIcon::None, MessageButtons::Ok});
}

}  // namespace velmora::platform
