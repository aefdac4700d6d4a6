/*
 * Installs the Qt URL opener and, except on the offscreen platform, the Qt message sink as the
 * process-wide services, once per process however often it is called.
 */
#include "widget/library_services.h"

#include <QGuiApplication>
#include <mutex>

#include "qt/qt_desktop_services.h"
#include "qt/qt_message_sink.h"

namespace velmora::video {

void installLibraryServices() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The function-local statics outlive the call, so the pointers handed to the platform stay
    // valid.
    static platform::QtUrlOpener opener;
    platform::setUrlOpener(&opener);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
    static platform::QtMessageSink sink;
    platform::setMessageSink(&sink);
  });
}

}  // namespace velmora::video
