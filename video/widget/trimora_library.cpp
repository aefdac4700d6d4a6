#include "widget/trimora_library.h"

namespace velmora::video {

int32_t TrimoraLibrary::init(const std::string& path, platform::WindowHandle applicationWindow,
                             platform::WindowHandle notifyWindow) {
  state_.applicationWindow = applicationWindow;
  state_.notifyWindow = notifyWindow;
  state_.baseFolder = path;
  state_.cutPath = path;
  return 1;
}

void TrimoraLibrary::show() {}

}  // namespace velmora::video
