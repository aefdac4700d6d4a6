// libTrimora.so: the four exports over the crop library's code. Nothing thrown leaves here.
#include "exports/trimora_exports.h"

#include "core/ansi_text.h"
#include "widget/library_services.h"
#include "widget/trimora_library.h"

// Keeps the export names unmangled and visible outside the library.
#define TRIMORA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// There is one TrimoraLibrary per process, constructed on the first export call that reaches it.
velmora::video::TrimoraLibrary& library() {
  static velmora::video::TrimoraLibrary trimora;
  return trimora;
}

}  // namespace

// The code-page path is converted to UTF-8 before the library sees it, and any exception becomes
// 1.
TRIMORA_EXPORT int32_t Tmx_init(const char* path, uintptr_t applicationWindow,
                                uintptr_t notifyWindow) {
  try {
    velmora::video::installLibraryServices();
    return library().init(velmora::video::ansiToUtf8(path), applicationWindow, notifyWindow);
  } catch (...) {
    return 1;
  }
}

TRIMORA_EXPORT void Tmx_Free(void) {}

TRIMORA_EXPORT void ShowTmxFrm(void) {
  try {
    velmora::video::installLibraryServices();
    library().show();
  } catch (...) {
  }
}

// Unlike Tmx_init and ShowTmxFrm, this does not install services, and it drops any exception.
TRIMORA_EXPORT void SetCutPath(const char* path) {
  try {
    library().setCutPath(velmora::video::ansiToUtf8(path));
  } catch (...) {
  }
}
