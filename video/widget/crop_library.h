#pragma once
// What the capture window needs of the crop library: its four exports. The shipped library calls
// libTrimora.so; tests may call the crop library's code directly.

#include <cstdint>
#include <string>

#include "qt/winmsg.h"

namespace velmora::video {

class CropLibrary {
 public:
  virtual ~CropLibrary() = default;
  virtual int32_t init(const std::string& path, platform::WindowHandle applicationWindow,
                       platform::WindowHandle notifyWindow) = 0;
  virtual void free() = 0;
  virtual void show() = 0;
  virtual void setCutPath(const std::string& path) = 0;
};

}  // namespace velmora::video
