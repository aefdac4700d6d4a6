/*
 * Defers loading the capture library until its first prepare() or showCaptureWindow(). Calls made
 * through call() go straight to a loaded library, wait in pending_ before the one load attempt,
 * and are dropped after a failed attempt. prepare() makes that single attempt and replays the
 * waiting calls in their original order.
 */
#include "workstation/core/capture_library.h"

#include "core/message_sink.h"

namespace velmora::workstation {

void DeferredCaptureLibrary::call(std::function<void(CaptureLibrary&)> what) {
  // A call made after a failed load is neither run nor queued, so nothing builds up.
  if (library_)
    what(*library_);
  else if (!tried_)
    pending_.push_back(std::move(what));
}

void DeferredCaptureLibrary::init(const QString& appPath, std::uintptr_t applicationWindow,
                                  std::uintptr_t notifyWindow) {
  call([=](CaptureLibrary& library) { library.init(appPath, applicationWindow, notifyWindow); });
}

void DeferredCaptureLibrary::free() {
  if (library_) return library_->free();
  // Nothing was started that needs freeing, nor a library to load for it.
  pending_.clear();
  tried_ = true;
}

void DeferredCaptureLibrary::setCapImgPath(const QString& caseFolder) {
  call([=](CaptureLibrary& library) { library.setCapImgPath(caseFolder); });
}

void DeferredCaptureLibrary::showCaptureWindow() {
  prepare();
  if (library_)
    library_->showCaptureWindow();
  else
    platform::showMessage("视频采集库无法加载: " + why_);
}

void DeferredCaptureLibrary::prepare() {
  if (tried_) return;
  // tried_ is set before the loader runs, so a loader that fails is never called a second time.
  tried_ = true;
  library_ = loader_(why_);
  // Moving the queue out and then clearing it leaves pending_ empty, whatever state the moved-from
  // vector is in.
  auto pending = std::move(pending_);
  pending_.clear();
  if (library_)
    for (auto& what : pending) what(*library_);
}

}  // namespace velmora::workstation
