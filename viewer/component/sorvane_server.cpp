// The exports of the SorvanePro library: the class factory of the viewer control and the four
// in-process server entry points.

#include "com/com_server.h"
#include "qt/qt_desktop_services.h"
#include "qt/qt_message_sink.h"
#include "viewer/component/tsorvane.h"

namespace velmora::viewer {
namespace {

// The library keeps its own copies of the process-wide services: show its boxes and dialogs
// with Qt.
void installServices() {
  static platform::QtMessageSink sink;
  static platform::QtFileDialogs dialogs;
  static const bool installed = [] {
    platform::setMessageSink(&sink);
    platform::setFileDialogs(&dialogs);
    return true;
  }();
  (void)installed;
}

platform::IUnknown* createControl() {
  installServices();
  return createSorvane();
}

const platform::ComClassInfo kClasses[] = {{kClsidSorvane, kSorvaneClassName, createControl}};

}  // namespace
}  // namespace velmora::viewer

VELMORA_COM_SERVER(velmora::viewer::kClasses)
