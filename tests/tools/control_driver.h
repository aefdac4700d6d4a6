#pragma once
// What the driver programs share: the viewer control created as a host creates it, off screen.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/message_sink.h"
#include "viewer/component/tsorvane.h"

namespace velmora::tools {

// Keeps the texts of the boxes the control shows, for the failure message.
class CollectingSink final : public platform::MessageSink {
 public:
  platform::MessageAnswer show(const platform::Message& message) override {
    if (!texts.empty()) texts += "; ";
    texts += message.text;
    return platform::MessageAnswer::Ok;
  }
  std::string texts;
};

int failure(const std::string& what, const CollectingSink& sink) {
  std::string text = what;
  if (!sink.texts.empty() && text.find(sink.texts) == std::string::npos) text += ": " + sink.texts;
  std::fprintf(stderr, "%s\n", text.c_str());
  return 1;
}

// Qt runs off screen unless the caller chose a platform; call before creating the application.
inline void preferOffscreen() {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// A new control held through its interface; the returned object stays owned by `control`.
inline viewer::TSorvane* createControl(platform::ComPtr<viewer::ISorvane>& control) {
  auto* sorvane = new viewer::TSorvane;
  *control.put() = static_cast<viewer::ISorvane*>(sorvane);
  return sorvane;
}

}  // namespace velmora::tools
