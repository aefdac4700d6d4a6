#pragma once
// Installs a message sink that records every text shown, for the lifetime of the object.

#include <string>
#include <vector>

#include "core/message_sink.h"

namespace velmora::dicom::test {

class RecordingSink final : public platform::MessageSink {
 public:
  RecordingSink() : previous_(platform::setMessageSink(this)) {}
  ~RecordingSink() override { platform::setMessageSink(previous_); }
  RecordingSink(const RecordingSink&) = delete;
  RecordingSink& operator=(const RecordingSink&) = delete;

  platform::MessageAnswer show(const platform::Message& message) override {
    texts.push_back(message.text);
    return platform::MessageAnswer::Ok;
  }

  std::vector<std::string> texts;

 private:
  platform::MessageSink* previous_;
};

}  // namespace velmora::dicom::test
