#pragma once
// The fixture of a control library's server tests: the Qt application, a fresh classes hive for
// each test (VELMORA_REGISTRY_HKCR), and unused libraries freed after it.

#include <gtest/gtest.h>

#include <filesystem>

#include "com/com_client.h"
#include "qt_test_app.h"
#include "temp_dir.h"

namespace velmora::test {

class ControlServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qtApp(); }
  ~ControlServerTest() override { platform::freeUnusedLibraries(); }

  // `control` cannot be created before the library is registered, and names the library after.
  static void registerLibrary(const char* library, const platform::CLSID& control) {
    platform::ComPtr<platform::IUnknown> unregistered;
    EXPECT_EQ(platform::createInstance(control, unregistered), platform::REGDB_E_CLASSNOTREG);
    ASSERT_EQ(platform::registerServer(library), platform::S_OK) << platform::lastLoadError();
    ASSERT_TRUE(platform::registeredServer(control));
    EXPECT_EQ(platform::registeredServer(control)->filename(),
              std::filesystem::path(library).filename());
  }

 private:
  platform::test::TempDir hive_;
  platform::test::ScopedEnv hkcr_{"VELMORA_REGISTRY_HKCR", hive_.path().string()};
};

}  // namespace velmora::test
