/*
 * Gives the answer of the first button in each button set. The recording sink's show logs each
 * message, takes the next scripted answer or else that first answer, and logs the answer it gives.
 */
#include "testing/recording_message_sink.h"

namespace velmora::platform {

MessageAnswer firstAnswer(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok:
    case MessageButtons::OkCancel:
      return MessageAnswer::Ok;
    case MessageButtons::YesNo:
    case MessageButtons::YesNoCancel:
      return MessageAnswer::Yes;
    case MessageButtons::RetryCancel:
      return MessageAnswer::Retry;
    case MessageButtons::AbortRetryIgnore:
      return MessageAnswer::Abort;
  }
  // A value outside the enum is answered Ok.
  return MessageAnswer::Ok;
}

MessageAnswer RecordingMessageSink::show(const Message& message) {
  messages_.push_back(message);
  MessageAnswer answer = firstAnswer(message.buttons);
  if (!script_.empty()) {
    answer = script_.front();
    script_.pop_front();
  }
  answers_.push_back(answer);
  return answer;
}

}  // namespace velmora::platform
