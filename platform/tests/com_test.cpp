/*
 * Tests the COM layer: GUID text, HRESULT codes, and registering, loading, using and unloading the
 * test server library. Each fixture test gets a fresh temporary folder, and an environment
 * override points the classes-root registry hive at it. SetUp registers the library there, and
 * TearDown frees unused libraries so the next test starts with the library unloaded. Objects are
 * reached through createInstance or getClassObject and held in ComPtr. libraryLoaded() shows
 * whether the last reference or lock really let the library go. Failures are checked as returned
 * HRESULTs, never as exceptions.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>

#include "com/com_client.h"
#include "com_test_interface.h"
#include "core/registry.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace velmora::platform {
namespace {

using test::ITestAdder;
using test::ITestNamed;
using test::kTestAdderClassId;
using test::kTestBrokenClassId;
using test::ScopedEnv;
using test::TempDir;

// Path of the plain test server library, taken from a macro; every registration, unload check and
// symbol check here uses it.
const char* const kLibrary = VELMORA_COM_TEST_SERVER;

// Parsing accepts upper- and lower-case hex, but formatting always gives upper case inside braces,
// so a parse-and-format round trip normalises case.
TEST(Guid, ParsesAndFormats) {
  const GUID expected{0x6A1D3E20, 0x41C7, 0x4F0B, {0x9D, 0x55, 0x10, 0x2B, 0x7E, 0x33, 0xC1, 0x01}};
  EXPECT_EQ(parseGuid("{6A1D3E20-41C7-4F0B-9D55-102B7E33C101}"), expected);
  EXPECT_EQ(parseGuid("{6a1d3e20-41c7-4f0b-9d55-102b7e33c101}"), expected);
  EXPECT_EQ(formatGuid(expected), "{6A1D3E20-41C7-4F0B-9D55-102B7E33C101}");
  EXPECT_EQ(formatGuid(IUnknown::kIid), "{00000000-0000-0000-C000-000000000046}");
  // Each entry breaks exactly one rule of the braced 8-4-4-4-12 layout, and the empty text is
  // included, so the parser must check every position, not just the length.
  const char* bad[] = {
      "6A1D3E20-41C7-4F0B-9D55-102B7E33C101",     // no braces
      "{6A1D3E20-41C7-4F0B-9D55-102B7E33C10}",    // short
      "{6A1D3E20-41C7-4F0B-9D55-102B7E33C1011}",  // long
      "{6A1D3E20-41C7-4F0B-9D55-102B7E33C10G}",   // not hex
      "{6A1D3E20+41C7-4F0B-9D55-102B7E33C101}",   // wrong separator
      "{6A1D3E2-041C7-4F0B-9D55-102B7E33C101}",   // separator moved
      "",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    // parseGuid answers something that tests false on failure; none of these may yield a GUID.
    EXPECT_FALSE(parseGuid(text));
  }
}

// S_FALSE counts as success, like S_OK. The failure codes must match the standard Windows numeric
// values bit for bit, because server libraries compare against them.
TEST(Hresult, CodesAndTests) {
  EXPECT_TRUE(SUCCEEDED(S_OK));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_EQ(static_cast<uint32_t>(E_NOINTERFACE), 0x80004002u);
  EXPECT_EQ(static_cast<uint32_t>(CLASS_E_CLASSNOTAVAILABLE), 0x80040111u);
  EXPECT_EQ(static_cast<uint32_t>(E_INVALIDARG), 0x80070057u);
}

// Asks the shared helper whether the dynamic loader still holds the plain server library.
bool libraryLoaded() { return test::libraryLoaded(kLibrary); }

class ComServerTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(registerServer(kLibrary), S_OK) << lastLoadError(); }
  void TearDown() override { freeUnusedLibraries(); }

  // dir is declared before classes on purpose: members are built in declaration order, and classes
  // reads dir.path() to point the hive at the temporary folder.
  TempDir dir;
  ScopedEnv classes{"VELMORA_REGISTRY_HKCR", dir.path().string()};
};

// The key is opened with a lower-case path and GUID while registration wrote its own form, so this
// also requires the registry to match key names regardless of case. The default value read back is
// the description from the server's class table.
TEST_F(ComServerTest, RegistrationWritesTheLibraryPath) {
  auto path = registeredServer(kTestAdderClassId);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, std::filesystem::canonical(kLibrary));
  Registry reg(RegistryRoot::ClassesRoot);
  ASSERT_TRUE(reg.openKey("\\clsid\\{6a1d3e20-41c7-4f0b-9d55-102b7e33c101}", false));
  EXPECT_EQ(reg.readString(""), "Velmora test adder");

  // After unregistering, the class must be unknown again, and a failed createInstance must leave
  // the ComPtr empty.
  EXPECT_EQ(unregisterServer(kLibrary), S_OK);
  EXPECT_FALSE(registeredServer(kTestAdderClassId));
  ComPtr<ITestAdder> adder;
  EXPECT_EQ(createInstance(kTestAdderClassId, adder), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(adder);
}

TEST_F(ComServerTest, CreatesQueriesReleasesAndUnloads) {
  // Registration in SetUp may leave the library loaded; freeing first gives a known unloaded
  // start, so the later checks show that createInstance loaded it and that releasing everything
  // unloaded it.
  freeUnusedLibraries();
  ASSERT_FALSE(libraryLoaded());
  {
    ComPtr<ITestAdder> adder;
    ASSERT_EQ(createInstance(kTestAdderClassId, adder), S_OK) << lastLoadError();
    int32_t sum = 0;
    EXPECT_EQ(adder->Add(40, 2, &sum), S_OK);
    EXPECT_EQ(sum, 42);
    // A null out-pointer is reported as E_POINTER by the server, not as a crash.
    EXPECT_EQ(adder->Add(1, 2, nullptr), E_POINTER);

    ComPtr<ITestNamed> named;
    ASSERT_EQ(adder.queryInterface(named), S_OK);
    std::u16string name;
    EXPECT_EQ(named->GetName(&name), S_OK);
    EXPECT_EQ(name, u"加法器");

    // Every interface of the object answers IUnknown with the same pointer.
    ComPtr<IUnknown> fromAdder, fromNamed;
    ASSERT_EQ(adder.queryInterface(fromAdder), S_OK);
    ASSERT_EQ(named.queryInterface(fromNamed), S_OK);
    // COM identity rule: the IUnknown reached from either interface must be the same pointer, or
    // callers could not compare objects.
    EXPECT_EQ(fromAdder.get(), fromNamed.get());

    ComPtr<IClassFactory> notServed;
    // A refused query must also leave the target ComPtr empty.
    EXPECT_EQ(adder.queryInterface(notServed), E_NOINTERFACE);
    EXPECT_FALSE(notServed);
    EXPECT_EQ(adder->QueryInterface(ITestNamed::kIid, nullptr), E_POINTER);

    // The live adder, named and IUnknown references must keep the library loaded even when
    // freeUnusedLibraries is asked.
    freeUnusedLibraries();
    EXPECT_TRUE(libraryLoaded()) << "unloaded under a live object";
  }
  // Leaving the block released every reference, so the library must now unload.
  freeUnusedLibraries();
  EXPECT_FALSE(libraryLoaded());
}

TEST_F(ComServerTest, FactoryRulesAndServerLock) {
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(getClassObject(kTestAdderClassId, IClassFactory::kIid, factory.put()), S_OK);
  // A non-null sentinel, so the check below can see that a failing CreateInstance clears the
  // out-pointer.
  void* object = reinterpret_cast<void*>(1);
  ComPtr<IUnknown> outer;
  ASSERT_EQ(factory.queryInterface(outer), S_OK);
  // Passing an outer object asks for aggregation, which these servers refuse with
  // CLASS_E_NOAGGREGATION.
  EXPECT_EQ(factory->CreateInstance(outer.get(), ITestAdder::kIid, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  // The factory creates adders, so asking it for the factory interface fails with E_NOINTERFACE.
  EXPECT_EQ(factory->CreateInstance(nullptr, IClassFactory::kIid, &object), E_NOINTERFACE);
  // outer is a reference to the factory object itself; it must be released, or it alone would keep
  // the library loaded during the lock check.
  outer.reset();

  // With a lock held and no references left, the library must stay loaded.
  EXPECT_EQ(factory->LockServer(true), S_OK);
  factory.reset();
  freeUnusedLibraries();
  EXPECT_TRUE(libraryLoaded()) << "unloaded while locked";
  // Reach the same library again to unlock it.
  ASSERT_EQ(getClassObject(kTestAdderClassId, IClassFactory::kIid, factory.put()), S_OK);
  // Unlocking goes through a fresh factory. Without this, the lock would keep the library loaded
  // into the next test.
  EXPECT_EQ(factory->LockServer(false), S_OK);
  factory.reset();
  freeUnusedLibraries();
  EXPECT_FALSE(libraryLoaded());
}

TEST_F(ComServerTest, FailuresComeBackAsResults) {
  ComPtr<ITestAdder> adder;
  // The broken class's create function throws, and the server turns that exception into E_FAIL.
  EXPECT_EQ(createInstance(kTestBrokenClassId, adder), E_FAIL);  // the constructor threw
  const CLSID unknown{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(createInstance(unknown, adder), REGDB_E_CLASSNOTREG);

  // A class registered in the hive but not served by the library it names.
  Registry reg(RegistryRoot::ClassesRoot);
  // A hand-made registration naming the real library for a class that library does not serve.
  ASSERT_TRUE(reg.openKey("\\CLSID\\" + formatGuid(unknown) + "\\InprocServer32", true));
  reg.writeString("", std::filesystem::canonical(kLibrary).string());
  EXPECT_EQ(createInstance(unknown, adder), CLASS_E_CLASSNOTAVAILABLE);
  // A registered library that is gone.
  reg.writeString("", (dir / "missing.so").string());
  EXPECT_EQ(createInstance(unknown, adder), CO_E_DLLNOTFOUND);
  EXPECT_FALSE(lastLoadError().empty());
  EXPECT_EQ(registerServer(dir / "missing.so"), CO_E_DLLNOTFOUND);
}

TEST_F(ComServerTest, RegistrationWithoutRightsFails) {
  test::writeBytes(dir / "file", "x");
  // The hive path lies under a regular file, so no key can be created there and registration
  // reports SELFREG_E_CLASS. This override replaces the fixture's only for this test.
  ScopedEnv noRights("VELMORA_REGISTRY_HKCR", (dir / "file" / "classes").string());
  EXPECT_EQ(registerServer(kLibrary), SELFREG_E_CLASS);
}

// A server library exports the four entry points and nothing of its own besides (the widget
// control library too, though it uses Qt).
class ComServerLibrary : public testing::TestWithParam<const char*> {};

TEST_P(ComServerLibrary, ExportsOnlyTheFourEntryPoints) {
  // The exported symbols defined by the library itself, as reported by readelf; the result is
  // empty when readelf is missing, and the test is then skipped.
  const auto own = velmora::test::ownExportedSymbols(GetParam());
  if (!own) VELMORA_SKIP_MISSING("readelf not available");
  EXPECT_EQ(*own, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject",
                                         "DllRegisterServer", "DllUnregisterServer"}));
}

// Cases are named by position: index 0 is the plain server, and index 1 the widget server.
INSTANTIATE_TEST_SUITE_P(Libraries, ComServerLibrary,
                         testing::Values(VELMORA_COM_TEST_SERVER, VELMORA_COM_TEST_WIDGET_SERVER),
                         [](const auto& info) { return info.index == 0 ? "plain" : "widget"; });

}  // namespace
}  // namespace velmora::platform
