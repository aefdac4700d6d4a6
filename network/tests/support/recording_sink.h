#pragma once
// Installs itself as the message sink for its lifetime and records every text shown.

#include <string>
#include <vector>

#include "core/message_sink.h"

namespace velmora::network::test {

class RecordingSink : public platform::MessageSink {
 public:
  RecordingSink() : previous_(platform::setMessageSink(this)) {}
  ~RecordingSink() override { platform::setMessageSink(previous_); }

  platform::MessageAnswer show(const platform::Message& message) override {
    texts.push_back(message.text);
    return platform::MessageAnswer::Ok;
  }

  std::vector<std::string> texts;

 private:
  platform::MessageSink* previous_;
};

}  // namespace velmora::network::test
