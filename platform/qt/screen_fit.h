#pragma once
// A top-level window on its screen: the room it has there, and its designed size fitted into it.

#include <QSize>

class QWidget;

namespace velmora::platform {

// The available area of the window's screen less the window manager's frame (a guess until the
// window is framed). Unbounded on the offscreen platform, whose screen is no desk.
QSize windowRoom(const QWidget* window);

// Sizes `window` to `designed` within its room, never below its least size, and centres it on
// its screen's available area.
void fitWindowToScreen(QWidget* window, QSize designed);

}  // namespace velmora::platform
