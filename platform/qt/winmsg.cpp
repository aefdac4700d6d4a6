#include "qt/winmsg.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QVariant>

namespace velmora::platform {
namespace {

struct WindowTable {
  QMutex mutex;
  QHash<WindowHandle, QPointer<QObject>> byHandle;
  QHash<QObject*, WindowHandle> byObject;
  WindowHandle next = 1;
};

// One table and one event type per process, even when several shared libraries each carry a
// copy of this code (their symbols hidden): the first copy leaves them on the application object,
// which all copies share through Qt.
constexpr const char* kTableProperty = "velmora.windowTable";
constexpr const char* kEventTypeProperty = "velmora.windowMessageEvent";

QMutex& anchorMutex() {
  static QMutex mutex;
  return mutex;
}

WindowTable& table() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    static WindowTable own;
    return own;
  }
  QMutexLocker lock(&anchorMutex());
  QVariant stored = app->property(kTableProperty);
  if (stored.isValid()) return *reinterpret_cast<WindowTable*>(stored.value<quintptr>());
  static WindowTable* created = nullptr;  // lives as long as the process
  created = new WindowTable;
  app->setProperty(kTableProperty, QVariant::fromValue(reinterpret_cast<quintptr>(created)));
  return *created;
}

void forget(QObject* window) {
  WindowTable& t = table();
  QMutexLocker lock(&t.mutex);
  if (auto it = t.byObject.find(window); it != t.byObject.end()) {
    t.byHandle.remove(it.value());
    t.byObject.erase(it);
  }
}

}  // namespace

QEvent::Type WindowMessageEvent::eventType() {
  static const QEvent::Type type = [] {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return static_cast<QEvent::Type>(QEvent::registerEventType());
    QMutexLocker lock(&anchorMutex());
    QVariant stored = app->property(kEventTypeProperty);
    if (stored.isValid()) return static_cast<QEvent::Type>(stored.toInt());
    int registered = QEvent::registerEventType();
    app->setProperty(kEventTypeProperty, registered);
    return static_cast<QEvent::Type>(registered);
  }();
  return type;
}

WindowHandle windowHandle(QObject* window) {
  if (!window) return kNoWindow;
  WindowTable& t = table();
  QMutexLocker lock(&t.mutex);
  if (auto it = t.byObject.constFind(window); it != t.byObject.constEnd()) return it.value();
  WindowHandle handle = t.next++;
  t.byHandle.insert(handle, QPointer<QObject>(window));
  t.byObject.insert(window, handle);
  QObject::connect(window, &QObject::destroyed, [window] { forget(window); });
  return handle;
}

QObject* findWindow(WindowHandle handle) {
  WindowTable& t = table();
  QMutexLocker lock(&t.mutex);
  auto it = t.byHandle.constFind(handle);
  return it == t.byHandle.constEnd() ? nullptr : it.value().data();
}

bool isWindow(WindowHandle handle) { return findWindow(handle) != nullptr; }

bool postMessage(WindowHandle handle, uint32_t message, WPARAM wParam, LPARAM lParam) {
  WindowTable& t = table();
  QMutexLocker lock(&t.mutex);
  auto it = t.byHandle.constFind(handle);
  if (it == t.byHandle.constEnd() || it.value().isNull()) return false;
  // A window deleted before the event is delivered never sees it: Qt drops an object's
  // pending events when it is destroyed.
  QCoreApplication::postEvent(it.value().data(), new WindowMessageEvent(message, wParam, lParam));
  return true;
}

}  // namespace velmora::platform
