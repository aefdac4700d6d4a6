#pragma once
// One QApplication for the tests of this executable (offscreen, set by the test main), left
// alive at exit: destroying it after the test input devices crashes in Qt's teardown.

#include <QApplication>

namespace velmora::tools {

inline QApplication& app() {
  static int argc = 1;
  static char name[] = "tools_qt_test";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance() == nullptr) new QApplication(argc, argv);
  return *static_cast<QApplication*>(QApplication::instance());
}

}  // namespace velmora::tools
