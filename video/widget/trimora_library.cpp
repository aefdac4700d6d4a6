/*
 * Keeps the window handles and folders passed to init and opens the crop dialog modally on show.
 */
#include "widget/trimora_library.h"

#include "core/message_sink.h"
#include "widget/tmx_form.h"

namespace velmora::video {

int32_t TrimoraLibrary::init(const std::string& path, platform::WindowHandle applicationWindow,
                             platform::WindowHandle notifyWindow) {
  state_.applicationWindow = applicationWindow;
  state_.notifyWindow = notifyWindow;
  state_.baseFolder = path;
  // cutPath starts as the base folder itself until setCutPath names the picture.
  state_.cutPath = path;
  // init never fails and always returns 1.
  return 1;
}

void TrimoraLibrary::show() {
  try {
    // The parent is the Qt widget behind the application window handle. It is null when no window
    // is found or that window is not a widget.
    TTmxForm form(state_, qobject_cast<QWidget*>(platform::findWindow(state_.applicationWindow)));
    form.FormShow();
    form.exec();
  } catch (const std::exception& e) {
    platform::messageSink().show({std::string("Error in DLLForm:") + e.what(), "",
                                  platform::MessageIcon::Error, platform::MessageButtons::Ok});
  }
}

}  // namespace velmora::video
