/*
 * Keeps what init was given and runs the capture window as a modal dialog, at most one at a time,
 * with folders filled in where init left them empty.
 */
#include "widget/kelv_library.h"

#include <QCoreApplication>

#include "core/message_sink.h"
#include "widget/video_cap_form.h"

namespace velmora::video {

int32_t KelvLibrary::init(const std::string& path, platform::WindowHandle applicationWindow,
                          platform::WindowHandle notifyWindow) {
  state_.applicationWindow = applicationWindow;
  state_.notifyWindow = notifyWindow;
  state_.baseFolder = path;
  // Stills go to the same folder until setCapImgPath changes it.
  state_.imageFolder = path;
  return 1;
}

TVideoCapForm* KelvLibrary::currentForm() const { return current_.data(); }

void KelvLibrary::showKelvFrm() {
  // exec() runs an event loop, so a nested call while the window is open returns here.
  if (current_) return;
  // Without Kelv_init the program's folder stands in for the caller's.
  KelvState state = state_;
  if (state.baseFolder.empty())
    state.baseFolder = QCoreApplication::applicationDirPath().toStdString() + "/";
  if (state.imageFolder.empty()) state.imageFolder = state.baseFolder;
  try {
    // env is declared before form and so destroyed after it, outliving the window that uses it.
    std::unique_ptr<CaptureEnvironment> env = factory_();
    TVideoCapForm form(state, *env, crop_,
                       qobject_cast<QWidget*>(platform::findWindow(state_.applicationWindow)));
    current_ = &form;
    form.FormShow();
    form.exec();
  } catch (const std::exception& e) {
    current_.clear();
    platform::messageSink().show({std::string("Error in DLLForm:") + e.what(), "",
                                  platform::MessageIcon::Error, platform::MessageButtons::Ok});
  }
}

}  // namespace velmora::video
