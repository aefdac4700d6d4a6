/*
 * Tests ComponentHost with the widget test library registered in a temporary classes-root hive,
 * set up as in the COM tests. A Qt application is created once per suite, before any widget
 * exists. The host loads a control by class id, parents the control's widget to itself and sizes
 * it to fit. It answers queries for the control's other interfaces. The library may unload only
 * after the host has unloaded or been destroyed. lendOwnWidget is checked on its own for its
 * out-pointer rules.
 */
#include "qt/component_host.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <memory>

#include "com_test_interface.h"
#include "qt_test_app.h"
#include "temp_dir.h"

namespace velmora::platform {
namespace {

using test::ITestAdder;
using test::kTestWidgetClassId;

const char* const kLibrary = VELMORA_COM_TEST_WIDGET_SERVER;

bool libraryLoaded() { return test::libraryLoaded(kLibrary); }

class ComponentHostTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { velmora::test::qtApp(); }
  void SetUp() override { ASSERT_EQ(registerServer(kLibrary), S_OK) << lastLoadError(); }
  void TearDown() override { freeUnusedLibraries(); }

  test::TempDir dir;
  test::ScopedEnv classes{"VELMORA_REGISTRY_HKCR", dir.path().string()};
};

TEST_F(ComponentHostTest, EmbedsTheControlAndUnloadsItsLibraryWhenTheHostGoes) {
  auto window = std::make_unique<QWidget>();
  // The host is owned by window as a Qt child, so resetting window later destroys it.
  auto* host = new ComponentHost(window.get());
  ASSERT_EQ(host->load(kTestWidgetClassId), S_OK) << lastLoadError();
  ASSERT_TRUE(host->controlWidget());
  EXPECT_TRUE(libraryLoaded());
  EXPECT_EQ(host->controlWidget()->parentWidget(), host);
  EXPECT_EQ(qobject_cast<QLabel*>(host->controlWidget())->text().toStdString(), "测试控件");

  ComPtr<ITestAdder> adder;
  ASSERT_EQ(host->query(adder), S_OK);
  int32_t sum = 0;
  EXPECT_EQ(adder->Add(2, 3, &sum), S_OK);
  EXPECT_EQ(sum, 5);
  adder.reset();

  window->resize(200, 100);
  window->show();
  // Once the window is shown, the control's widget must fill the host.
  EXPECT_EQ(host->controlWidget()->size(), host->size());

  // Destroying the window takes the host with it, and the host releases its control; only then may
  // the library unload.
  window.reset();  // the host, the control and its widget go in the right order
  freeUnusedLibraries();
  EXPECT_FALSE(libraryLoaded());
}

TEST_F(ComponentHostTest, UnloadAndFailures) {
  ComponentHost host;
  // An unregistered class leaves the host empty, and querying an empty host gives E_POINTER.
  EXPECT_EQ(host.load(CLSID{9, 9, 9, {9}}), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(host.isLoaded());
  ComPtr<ITestAdder> adder;
  EXPECT_EQ(host.query(adder), E_POINTER);

  ASSERT_EQ(host.load(kTestWidgetClassId), S_OK);
  // Loading again must release the first control and its label; the single QLabel child shows
  // nothing was left behind.
  ASSERT_EQ(host.load(kTestWidgetClassId), S_OK);  // replaces the first control
  EXPECT_EQ(host.findChildren<QLabel*>().size(), 1);
  freeUnusedLibraries();
  EXPECT_TRUE(libraryLoaded()) << "unloaded under a live control";
  // Unloading drops the widget and the control, so the library can now be freed.
  host.unload();
  EXPECT_FALSE(host.controlWidget());
  EXPECT_TRUE(host.findChildren<QLabel*>().isEmpty());
  freeUnusedLibraries();
  EXPECT_FALSE(libraryLoaded());
}

// A control lends the widget it made: reparented and handed out, or a clear failure.
TEST(LendOwnWidget, HandsOutTheWidgetOrFails) {
  velmora::test::qtApp();
  QWidget parent;
  auto* own = new QLabel;
  // Starts non-null so the E_UNEXPECTED case can show that the out-pointer is cleared.
  QWidget* handed = &parent;
  EXPECT_EQ(lendOwnWidget(own, &parent, nullptr), E_POINTER);
  EXPECT_EQ(lendOwnWidget(nullptr, &parent, &handed), E_UNEXPECTED);
  EXPECT_EQ(handed, nullptr);
  EXPECT_EQ(lendOwnWidget(own, &parent, &handed), S_OK);
  EXPECT_EQ(handed, own);
  EXPECT_EQ(own->parentWidget(), &parent);
}

}  // namespace
}  // namespace velmora::platform
