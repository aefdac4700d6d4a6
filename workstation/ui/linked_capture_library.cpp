// The capture library linked into the program: the four Kelv exports, or nothing where the
// library is not part of the build.
#include <exception>

#include "core/gbk_text.h"
#include "workstation/core/capture_library.h"

#ifdef VELMORA_HAVE_KELV
#include "video/exports/kelv_exports.h"
#endif

namespace velmora::workstation {

namespace {

#ifdef VELMORA_HAVE_KELV
// Paths cross the exports as 8-bit text in the program's code page.
std::string ansi(const QString& text) {
  return platform::utf8ToGbk(text.toStdString(), platform::TextErrorMode::Replace);
}

class KelvLibrary final : public CaptureLibrary {
 public:
  void init(const QString& appPath, std::uintptr_t applicationWindow,
            std::uintptr_t notifyWindow) override {
    Kelv_init(ansi(appPath).c_str(), applicationWindow, notifyWindow);
  }
  void free() override { Kelv_Free(); }
  void setCapImgPath(const QString& caseFolder) override {
    SetCapImgPath(ansi(caseFolder).c_str());
  }
  void showCaptureWindow() override { ShowKelvFrm(); }
};
#endif

class NoCaptureLibrary final : public CaptureLibrary {
 public:
  void init(const QString&, std::uintptr_t, std::uintptr_t) override {}
  void free() override {}
  void setCapImgPath(const QString&) override {}
  void showCaptureWindow() override {}
};

}  // namespace

std::unique_ptr<CaptureLibrary> makeLinkedCaptureLibrary() {
#ifdef VELMORA_HAVE_KELV
  return std::make_unique<KelvLibrary>();
#else
  return std::make_unique<NoCaptureLibrary>();
#endif
}

}  // namespace velmora::workstation
