#pragma once
// The capture library as the workstation uses it: its four exports behind a small port, so the
// window can be tested with a fake and run where the library is not built.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::workstation {

class CaptureLibrary {
 public:
  virtual ~CaptureLibrary() = default;
  virtual void init(const QString& appPath, std::uintptr_t applicationWindow,
                    std::uintptr_t notifyWindow) = 0;         // Kelv_init
  virtual void free() = 0;                                    // Kelv_Free
  virtual void setCapImgPath(const QString& caseFolder) = 0;  // SetCapImgPath
  virtual void showCaptureWindow() = 0;                       // ShowKelvFrm (modal)
  // A library that loads later is loaded now (the window calls this after its first paint).
  virtual void prepare() {}
};

inline constexpr std::uint32_t kWmVideoCapClosed = 0x0400 + 1101;  // WM_VIDEOCAP_CLOSED

// A library loaded at its first prepare() or showCaptureWindow(): the calls made before are kept
// and made in order once it is loaded, or dropped when it cannot be loaded (the capture window
// asked for then tells the loader's reason). A library never loaded is not loaded to be freed.
class DeferredCaptureLibrary final : public CaptureLibrary {
 public:
  // nullptr and the reason when the library cannot be loaded.
  using Loader = std::function<std::unique_ptr<CaptureLibrary>(std::string& why)>;
  explicit DeferredCaptureLibrary(Loader loader) : loader_(std::move(loader)) {}

  void init(const QString& appPath, std::uintptr_t applicationWindow,
            std::uintptr_t notifyWindow) override;
  void free() override;
  void setCapImgPath(const QString& caseFolder) override;
  void showCaptureWindow() override;
  void prepare() override;
  bool loaded() const { return library_ != nullptr; }

 private:
  void call(std::function<void(CaptureLibrary&)> what);

  Loader loader_;
  bool tried_ = false;
  std::unique_ptr<CaptureLibrary> library_;
  std::string why_;
  std::vector<std::function<void(CaptureLibrary&)>> pending_;
};

// The capture library libKelv beside the program (`libraryFile`; empty: lib/libKelv.so next to
// the program's bin/ folder), loaded when first needed, or one that does nothing when it is not
// built.
std::unique_ptr<CaptureLibrary> makeLinkedCaptureLibrary(const QString& libraryFile = {});

}  // namespace velmora::workstation
