#pragma once
// One QApplication for the tests of this executable (offscreen, set by the test main), left
// alive at exit: destroying it after the test input devices crashes in Qt's teardown.

#include <QApplication>

#include "qt_test_app.h"

namespace velmora::tools {

inline QApplication& app() { return velmora::test::qtApp(); }

}  // namespace velmora::tools
