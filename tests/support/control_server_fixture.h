#pragma once
// The fixture of a control library's server tests: the Qt application, a fresh classes hive for
// each test (VELMORA_REGISTRY_HKCR), and unused libraries freed after it.

#include <gtest/gtest.h>

#include "com/com_client.h"
#include "qt_test_app.h"
#include "temp_dir.h"

namespace velmora::test {

class ControlServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qtApp(); }
  ~ControlServerTest() override { platform::freeUnusedLibraries(); }

 private:
  platform::test::TempDir hive_;
  platform::test::ScopedEnv hkcr_{"VELMORA_REGISTRY_HKCR", hive_.path().string()};
};

}  // namespace velmora::test
