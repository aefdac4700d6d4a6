#pragma once
// The one QApplication of a test executable (offscreen, set by the test main), made on first
// use and left alive at exit: destroying it after the test input devices crashes in Qt's
// teardown.

#include <QApplication>

namespace velmora::test {

inline QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "velmora_test";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance() == nullptr) new QApplication(argc, argv);
  return *static_cast<QApplication*>(QApplication::instance());
}

}  // namespace velmora::test
