// libKelv.so: the four exports over the capture library's code, which reaches the crop library
// through libTrimora.so's exports. Nothing thrown leaves here.
#include "exports/kelv_exports.h"

#include "exports/trimora_exports.h"
#include "widget/kelv_library.h"
#include "widget/library_services.h"

// C linkage keeps the names unmangled, and default visibility exports them even when the library
// is built with hidden symbols.
#define KELV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using velmora::platform::WindowHandle;

// Adapts the CropLibrary interface to libTrimora.so's C exports, turning the UTF-8 paths back into
// code-page text, which those exports convert to UTF-8 again on entry.
class TrimoraExports : public velmora::video::CropLibrary {
 public:
  int32_t init(const std::string& path, WindowHandle applicationWindow,
               WindowHandle notifyWindow) override {
    return Tmx_init(velmora::video::utf8ToAnsi(path).c_str(), applicationWindow, notifyWindow);
  }
  void free() override { Tmx_Free(); }
  void show() override { ShowTmxFrm(); }
  void setCutPath(const std::string& path) override {
    SetCutPath(velmora::video::utf8ToAnsi(path).c_str());
  }
};

// Both objects are built on the first call. Because trimora is constructed first, it is destroyed
// after kelv, which is constructed from it.
velmora::video::KelvLibrary& library() {
  static TrimoraExports trimora;
  static velmora::video::KelvLibrary kelv(trimora);
  return kelv;
}

}  // namespace

// Any exception becomes the return value 1, the same value the header gives for success.
KELV_EXPORT int32_t Kelv_init(const char* path, uintptr_t applicationWindow,
                              uintptr_t notifyWindow) {
  try {
    velmora::video::installLibraryServices();
    return library().init(velmora::video::ansiToUtf8(path), applicationWindow, notifyWindow);
  } catch (...) {
    return 1;
  }
}

KELV_EXPORT void Kelv_Free(void) {}

// Services are installed here as well as in Kelv_init, whereas SetCapImgPath does not install
// them.
KELV_EXPORT void ShowKelvFrm(void) {
  try {
    velmora::video::installLibraryServices();
    library().showKelvFrm();
  } catch (...) {
  }
}

// Only converts the folder and passes it on, and any exception is dropped.
KELV_EXPORT void SetCapImgPath(const char* folder) {
  try {
    library().setCapImgPath(velmora::video::ansiToUtf8(folder));
  } catch (...) {
  }
}
