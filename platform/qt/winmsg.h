#pragma once
// Window messages between libraries and windows. A window is known by a handle (an id that is
// never reused); posting a message queues a WindowMessageEvent (message number, wParam, lParam)
// to the QObject registered under that handle. A handle whose window has been destroyed is dead:
// posting to it does nothing and reports failure.
//
// Receivers handle the event in QObject::event / customEvent:
//   if (e->type() == WindowMessageEvent::eventType()) { auto* m =
//   static_cast<WindowMessageEvent*>(e); ... }

#include <QEvent>
#include <QObject>
#include <cstdint>

namespace velmora::platform {

using WindowHandle = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

inline constexpr WindowHandle kNoWindow = 0;
inline constexpr uint32_t WM_USER = 0x0400;

class WindowMessageEvent : public QEvent {
 public:
  WindowMessageEvent(uint32_t message, WPARAM wParam, LPARAM lParam)
      : QEvent(eventType()), message_(message), wParam_(wParam), lParam_(lParam) {}

  static QEvent::Type eventType();

  uint32_t message() const { return message_; }
  WPARAM wParam() const { return wParam_; }
  LPARAM lParam() const { return lParam_; }

 private:
  uint32_t message_;
  WPARAM wParam_;
  LPARAM lParam_;
};

// The handle of `window`, registering it on first use; the handle dies with the object.
WindowHandle windowHandle(QObject* window);
// The live window of a handle, or nullptr.
QObject* findWindow(WindowHandle handle);
bool isWindow(WindowHandle handle);

// Queues the message for the window's thread (never delivered synchronously). False, and nothing
// queued, when the handle names no live window.
bool postMessage(WindowHandle handle, uint32_t message, WPARAM wParam, LPARAM lParam);

}  // namespace velmora::platform
