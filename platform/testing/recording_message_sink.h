#pragma once
// Test doubles of the message sink: records every box and answers from a script.

#include <deque>
#include <vector>

#include "core/message_sink.h"

namespace velmora::platform {

class RecordingMessageSink : public MessageSink {
 public:
  MessageAnswer show(const Message& message) override;

  // Answers given in order; once used up, `defaultAnswer()` (Ok, or the first button's answer
  // when Ok is not offered).
  void scriptAnswers(std::initializer_list<MessageAnswer> answers) {
    script_.insert(script_.end(), answers);
  }

  const std::vector<Message>& messages() const { return messages_; }
  std::vector<MessageAnswer> answers() const { return answers_; }
  void clear() { messages_.clear(), answers_.clear(), script_.clear(); }

 private:
  std::vector<Message> messages_;
  std::vector<MessageAnswer> answers_;
  std::deque<MessageAnswer> script_;
};

// The first answer a box with these buttons offers.
MessageAnswer firstAnswer(MessageButtons buttons);

// Installs a sink for the lifetime of the guard and restores the previous one.
class ScopedMessageSink {
 public:
  explicit ScopedMessageSink(MessageSink& sink) : previous_(setMessageSink(&sink)) {}
  ~ScopedMessageSink() { setMessageSink(previous_); }
  ScopedMessageSink(const ScopedMessageSink&) = delete;
  ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

 private:
  MessageSink* previous_;
};

}  // namespace velmora::platform
