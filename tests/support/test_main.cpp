#include <gtest/gtest.h>

#include <cstdlib>

// Test discovery runs the binary at build time, before CTest's environment applies.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
