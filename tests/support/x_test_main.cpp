#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "x_display.h"

// Window tests: Qt draws on a private X server (xcb), not offscreen. Listing the tests at build
// time starts no server.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!testing::GTEST_FLAG(list_tests)) {
    if (velmora::test::XDisplay::instance().ok())
      setenv("QT_QPA_PLATFORM", "xcb", 1);
    else
      setenv("QT_QPA_PLATFORM", "offscreen", 1);  // the tests skip
  }
  return RUN_ALL_TESTS();
}
