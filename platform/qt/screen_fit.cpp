/*
 * Computes the room a top-level window has on its screen, then sizes and centres the window within
 * it. windowRoom subtracts the frame from the screen's available area, using a guess before the
 * window is framed. fitWindowToScreen clamps the designed size to that room, raises it to the
 * minimum size hint, and centres the framed window.
 */
#include "screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace velmora::platform {

namespace {
constexpr QSize kFrameGuess(8, 40);  // a window manager's borders and title bar
}

QSize windowRoom(const QWidget* window) {
  const QScreen* on = window->screen();
  if (!on || QGuiApplication::platformName() == QLatin1String("offscreen"))
    return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
  QSize frame = window->frameGeometry().size() - window->geometry().size();
  // Example: an unframed window measures 0x0 of frame, so 8x40 is used, and a 1920x1040 available
  // area leaves 1912x1000.
  if (frame.isEmpty()) frame = kFrameGuess;  // not framed yet
  return on->availableGeometry().size() - frame;
}

void fitWindowToScreen(QWidget* window, QSize designed) {
  const QSize room = windowRoom(window);
  window->resize(designed.boundedTo(room).expandedTo(window->minimumSizeHint()));
  const QScreen* on = window->screen();
  if (!on || QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  const QRect screen = on->availableGeometry();
  // Screen size minus room is the frame used in windowRoom. The max(0, …) keeps an oversized
  // window's top-left corner on the screen.
  const QSize framed = window->size() + (screen.size() - room);
  window->move(screen.x() + std::max(0, (screen.width() - framed.width()) / 2),
               screen.y() + std::max(0, (screen.height() - framed.height()) / 2));
}

}  // namespace velmora::platform
