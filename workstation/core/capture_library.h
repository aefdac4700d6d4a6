#pragma once
// The capture library as the workstation uses it: its four exports behind a small port, so the
// window can be tested with a fake and run where the library is not built.

#include <QString>
#include <cstdint>
#include <memory>

namespace velmora::workstation {

class CaptureLibrary {
 public:
  virtual ~CaptureLibrary() = default;
  virtual void init(const QString& appPath, std::uintptr_t applicationWindow,
                    std::uintptr_t notifyWindow) = 0;         // Kelv_init
  virtual void free() = 0;                                    // Kelv_Free
  virtual void setCapImgPath(const QString& caseFolder) = 0;  // SetCapImgPath
  virtual void showCaptureWindow() = 0;                       // ShowKelvFrm (modal)
};

inline constexpr std::uint32_t kWmVideoCapClosed = 0x0400 + 1101;  // WM_VIDEOCAP_CLOSED

// The library linked into the program (libKelv), or one that does nothing when it is not built.
std::unique_ptr<CaptureLibrary> makeLinkedCaptureLibrary();

}  // namespace velmora::workstation
