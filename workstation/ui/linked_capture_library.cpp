// The capture library beside the program: the four Kelv exports, found when the library is
// loaded (after the window's first paint, so its capture stack is not loaded at start), or
// nothing where the library is not part of the build.
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

#include "core/gbk_text.h"
#include "core/shared_library.h"
#include "workstation/core/capture_library.h"

#ifdef VELMORA_HAVE_KELV
#include "kelv_exports.h"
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
  // nullptr and the reason when the library or one of its exports cannot be found.
  static std::unique_ptr<KelvLibrary> open(const QString& file, std::string& why) {
    platform::Result<platform::SharedLibrary> opened =
        platform::SharedLibrary::open(file.toLocal8Bit().toStdString());
    if (!opened.succeeded()) {
      why = opened.reason();
      std::fprintf(stderr, "cannot load the capture library: %s\n", why.c_str());
      return nullptr;
    }
    // Stays loaded until the process ends: its windows and statics live that long, and its code
    // may have run on loading even when its exports are missing.
    opened->keepLoaded();
    auto library = std::unique_ptr<KelvLibrary>(new KelvLibrary);
    if (!find(*opened, "Kelv_init", library->init_) ||
        !find(*opened, "Kelv_Free", library->free_) ||
        !find(*opened, "SetCapImgPath", library->setCapImgPath_) ||
        !find(*opened, "ShowKelvFrm", library->show_)) {
      why = file.toLocal8Bit().toStdString() + ": the capture library lacks its exports";
      std::fprintf(stderr, "%s\n", why.c_str());
      return nullptr;
    }
    return library;
  }

  void init(const QString& appPath, std::uintptr_t applicationWindow,
            std::uintptr_t notifyWindow) override {
    init_(ansi(appPath).c_str(), applicationWindow, notifyWindow);
  }
  void free() override { free_(); }
  void setCapImgPath(const QString& caseFolder) override {
    setCapImgPath_(ansi(caseFolder).c_str());
  }
  void showCaptureWindow() override { show_(); }

 private:
  KelvLibrary() = default;
  template <class Fn>
  static bool find(const platform::SharedLibrary& library, const char* name, Fn*& fn) {
    fn = library.function<Fn>(name);
    return fn != nullptr;
  }

  decltype(Kelv_init)* init_ = nullptr;
  decltype(Kelv_Free)* free_ = nullptr;
  decltype(SetCapImgPath)* setCapImgPath_ = nullptr;
  decltype(ShowKelvFrm)* show_ = nullptr;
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

std::unique_ptr<CaptureLibrary> makeLinkedCaptureLibrary(const QString& libraryFile) {
#ifdef VELMORA_HAVE_KELV
  return std::make_unique<DeferredCaptureLibrary>(
      [libraryFile](std::string& why) -> std::unique_ptr<CaptureLibrary> {
        if (!libraryFile.isEmpty()) return KelvLibrary::open(libraryFile, why);
        // Beside the program, else where the loader finds libraries.
        const QString beside = QCoreApplication::applicationDirPath() + "/../lib/libKelv.so";
        return KelvLibrary::open(QFileInfo::exists(beside) ? beside : QStringLiteral("libKelv.so"),
                                 why);
      });
#else
  (void)libraryFile;
  return std::make_unique<NoCaptureLibrary>();
#endif
}

}  // namespace velmora::workstation
