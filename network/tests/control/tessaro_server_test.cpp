// The TessaroPro library as a host sees it: registration, creation of both classes by class
// identifier, the control's window, the message object, and the library's exported symbols.

#include <gtest/gtest.h>

#include <QWidget>
#include <set>
#include <sstream>

#include "com/com_client.h"
#include "control/itessaro.h"
#include "control_server_fixture.h"
#include "core/registry.h"
#include "qt/component_host.h"
#include "tool_runner.h"

namespace velmora::network {
namespace {

using namespace platform;

// This library is registered, loaded and unregistered by the first test, and its symbols are read
// by the second.
const char* const kLibrary = TESSARO_LIBRARY;

using TessaroServer = velmora::test::ControlServerTest;

TEST_F(TessaroServer, RegistersAndCreatesBothClasses) {
  // Registration goes through the control's class identifier, but it must also register the
  // message class, as the next check shows.
  ASSERT_NO_FATAL_FAILURE(registerLibrary(kLibrary, kClsidTessaro));
  ASSERT_TRUE(registeredServer(kClsidDicomMsg));
  {
    // Both checks read the classes root: the type library's 1.0 key, and the Control key under the
    // control's class identifier.
    Registry reg(RegistryRoot::ClassesRoot);
    EXPECT_TRUE(reg.keyExists("\\TypeLib\\" + formatGuid(kLibidTessaroPro) + "\\1.0"));
    EXPECT_TRUE(reg.keyExists("\\CLSID\\" + formatGuid(kClsidTessaro) + "\\Control"));
  }
  {
    // The braces end the host's lifetime, and that of the control and messages it hands out,
    // before the standalone message is created and the library is unregistered.
    ComponentHost host;
    host.resize(300, 200);
    ASSERT_EQ(host.load(kClsidTessaro), S_OK) << lastLoadError();
    QWidget* widget = host.controlWidget();
    ASSERT_TRUE(widget);
    widget->resize(200, 100);  // the container's size is turned back
    // The control keeps a fixed 28 by 28 size, whether the request is 200 by 100 or the host's 300
    // by 200.
    EXPECT_EQ(widget->size(), QSize(28, 28));

    ComPtr<ITessaro> control;
    ASSERT_EQ(host.query(control), S_OK);
    ComPtr<ITessaroEventSource> events;
    // The event source must be reachable from the control object itself.
    EXPECT_EQ(control.queryInterface(events), S_OK);
    Variant exists;
    control->DataSetExist(&exists);
    EXPECT_EQ(exists, Variant(true));

    ComPtr<IDicomMsg> a, b;
    // Calls with arguments 0 and 7 must each succeed, and must give two distinct message objects
    // that each answer Method1.
    ASSERT_EQ(control->CreateDicomMsg(0, reinterpret_cast<IDicomMsg**>(a.put())), S_OK);
    ASSERT_EQ(control->CreateDicomMsg(7, reinterpret_cast<IDicomMsg**>(b.put())), S_OK);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->Method1(1), S_OK);
    EXPECT_EQ(b->Method1(2), S_OK);
  }
  // The message class is also created directly by its class identifier, with no host at all.
  ComPtr<IDicomMsg> message;
  ASSERT_EQ(createInstance(kClsidDicomMsg, message), S_OK);
  EXPECT_EQ(message->Method1(0), S_OK);
  // The last reference is dropped before the library is unregistered.
  message.reset();

  EXPECT_EQ(unregisterServer(kLibrary), S_OK);
  EXPECT_FALSE(registeredServer(kClsidTessaro));
}

// The exported set is compared exactly, so an extra export fails the test as much as a missing
// one.
TEST(TessaroLibrary, ExportsOnlyTheFourEntryPoints) {
  const auto own = velmora::test::ownExportedSymbols(kLibrary);
  // Without readelf, the test is skipped rather than failed.
  if (!own) VELMORA_SKIP_MISSING("readelf not available");
  EXPECT_EQ(*own, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject",
                                         "DllRegisterServer", "DllUnregisterServer"}));
}

}  // namespace
}  // namespace velmora::network
