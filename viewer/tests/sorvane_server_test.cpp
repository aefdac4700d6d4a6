// The SorvanePro library as a host sees it: registration, creation by class identifier, the
// interfaces of the control, embedding through the component host and unloading.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "com/com_client.h"
#include "control_server_fixture.h"
#include "core/registry.h"
#include "qt/component_host.h"
#include "viewer/component/isorvane.h"

namespace velmora::viewer {
namespace {

using namespace platform;

// The library path comes from the build.
const char* const kLibrary = SORVANE_LIBRARY;

// The type library's key under the classes root, for example "\TypeLib\" followed by the formatted
// library identifier.
std::string typeLibKey() { return "\\TypeLib\\" + formatGuid(kLibidSorvanePro); }

bool libraryLoaded() { return platform::test::libraryLoaded(kLibrary); }

using SorvaneServer = velmora::test::ControlServerTest;

TEST_F(SorvaneServer, RegistersCreatesEmbedsAndUnloads) {
  ASSERT_NO_FATAL_FAILURE(registerLibrary(kLibrary, kClsidSorvane));

  {
    ComponentHost host;
    host.resize(300, 200);
    ASSERT_EQ(host.load(kClsidSorvane), S_OK) << lastLoadError();
    ASSERT_TRUE(host.controlWidget());
    ComPtr<ISorvane> viewer;
    ASSERT_EQ(host.query(viewer), S_OK);
    ComPtr<ISorvaneEventSource> events;
    EXPECT_EQ(viewer.queryInterface(events), S_OK);

    std::int32_t type = 0, res = 0;
    viewer->get_ImageType(&type);
    // -1 before any image is loaded.
    EXPECT_EQ(type, -1);
    const std::uint8_t pixels[] = {1, 2, 3, 4};
    // A 2 x 2 image of 8 stored bits out of 8, with display mode 1.
    viewer->LoadRawBuff(pixels, sizeof pixels, 2, 2, 8, 8, 0, 0, 0, 1, &res);
    EXPECT_EQ(res, 1);
    viewer->get_ImageType(&type);
    EXPECT_EQ(type, 11);
    std::int32_t frame = 0;
    EXPECT_EQ(viewer->GetNowFrameNum(&frame), S_OK);
    EXPECT_EQ(frame, 1);
    // The host still holds the control, so the library must stay loaded.
    freeUnusedLibraries();
    EXPECT_TRUE(libraryLoaded()) << "unloaded under a live control";
  }
  // The host has gone out of scope, so nothing holds the library and it may be unloaded.
  freeUnusedLibraries();
  EXPECT_FALSE(libraryLoaded());

  EXPECT_EQ(unregisterServer(kLibrary), S_OK);
  EXPECT_FALSE(registeredServer(kClsidSorvane));
  EXPECT_FALSE(Registry(RegistryRoot::ClassesRoot).keyExists(typeLibKey()));
}

TEST_F(SorvaneServer, RegistersTheControlKeysAndTheTypeLibrary) {
  ASSERT_EQ(registerServer(kLibrary), S_OK) << lastLoadError();
  Registry registry(RegistryRoot::ClassesRoot);
  const std::string clsid = "\\CLSID\\" + formatGuid(kClsidSorvane);
  ASSERT_TRUE(registry.openKeyReadOnly(clsid + "\\MiscStatus\\1"));
  // The value is compared as the decimal string the registry holds.
  EXPECT_EQ(registry.readString(""), "73728");
  ASSERT_TRUE(registry.openKeyReadOnly(clsid + "\\TypeLib"));
  EXPECT_EQ(registry.readString(""), formatGuid(kLibidSorvanePro));
  ASSERT_TRUE(registry.openKeyReadOnly(clsid + "\\ToolboxBitmap32"));
  EXPECT_TRUE(registry.readString("").ends_with(",1"));
  ASSERT_TRUE(registry.openKeyReadOnly(typeLibKey() + "\\1.0"));
  EXPECT_EQ(registry.readString(""), "SorvanePro");
  registry.closeKey();
  EXPECT_EQ(unregisterServer(kLibrary), S_OK);
  EXPECT_FALSE(registry.keyExists(typeLibKey()));
  EXPECT_FALSE(registry.keyExists(clsid));
}

TEST_F(SorvaneServer, ExportsOnlyTheFourEntryPoints) {
  void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(handle) << dlerror();
  for (const char* name :
       {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
    EXPECT_TRUE(dlsym(handle, name)) << name;
  // A C++ function inside the library's own namespace must not be reachable by name from outside.
  EXPECT_FALSE(dlsym(handle, "_ZN7velmora6viewer12createSorvaneEv"));
  dlclose(handle);
}

}  // namespace
}  // namespace velmora::viewer
