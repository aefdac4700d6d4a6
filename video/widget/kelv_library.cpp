#include "widget/kelv_library.h"

#include "core/message_sink.h"

namespace velmora::video {

int32_t KelvLibrary::init(const std::string& path, platform::WindowHandle applicationWindow,
                          platform::WindowHandle notifyWindow) {
  state_.applicationWindow = applicationWindow;
  state_.notifyWindow = notifyWindow;
  state_.baseFolder = path;
  state_.imageFolder = path;
  return 1;
}

void KelvLibrary::showKelvFrm() {}

}  // namespace velmora::video
