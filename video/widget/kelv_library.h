#pragma once
// The capture library's own state (the caller's folders and notify window) and the bodies of its
// four exports. The exported C functions are a thin layer over these.

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/ansi_text.h"
#include "qt/winmsg.h"
#include "widget/capture_environment.h"
#include "widget/crop_library.h"

namespace velmora::video {

class TVideoCapForm;

struct KelvState {
  platform::WindowHandle applicationWindow = platform::kNoWindow;
  platform::WindowHandle notifyWindow = platform::kNoWindow;
  std::string baseFolder;   // UTF-8; home of temp.bmp, config.xml, Vt220.cfd
  std::string imageFolder;  // UTF-8; stills and recordings
};

class KelvLibrary {
 public:
  explicit KelvLibrary(CropLibrary& crop) : crop_(crop) {}

  const KelvState& state() const { return state_; }

  int32_t init(const std::string& path, platform::WindowHandle applicationWindow,
               platform::WindowHandle notifyWindow);
  void setCapImgPath(const std::string& folder) { state_.imageFolder = folder; }
  // Creates, shows modally and frees the capture window; every error ends up in one
  // "Error in DLLForm:" box.
  void showKelvFrm();
  void free() {}

  CropLibrary& crop() { return crop_; }
  // What each capture window is given (by default the system's grabber, beeper and ports).
  void setEnvironmentFactory(std::function<std::unique_ptr<CaptureEnvironment>()> factory) {
    factory_ = std::move(factory);
  }
  // The open capture window, or nullptr.
  TVideoCapForm* currentForm() const;

 private:
  CropLibrary& crop_;
  KelvState state_;
  std::function<std::unique_ptr<CaptureEnvironment>()> factory_ = makeSystemCaptureEnvironment;
  QPointer<TVideoCapForm> current_;
};

}  // namespace velmora::video
