#pragma once
// The crop library's own state and the bodies of its four exports.

#include <cstdint>
#include <string>

#include "qt/winmsg.h"
#include "widget/crop_library.h"

namespace velmora::video {

struct TrimoraState {
  platform::WindowHandle applicationWindow = platform::kNoWindow;
  platform::WindowHandle notifyWindow = platform::kNoWindow;
  std::string baseFolder;  // UTF-8; folder of config.xml
  std::string cutPath;     // UTF-8; the picture the crop window shows
};

class TrimoraLibrary : public CropLibrary {
 public:
  const TrimoraState& state() const { return state_; }

  int32_t init(const std::string& path, platform::WindowHandle applicationWindow,
               platform::WindowHandle notifyWindow) override;
  void free() override {}
  // Creates, shows modally and frees the crop window; errors end up in one "Error in DLLForm:" box.
  void show() override;
  void setCutPath(const std::string& path) override { state_.cutPath = path; }

 private:
  TrimoraState state_;
};

}  // namespace velmora::video
