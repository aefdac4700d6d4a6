// The capture library is loaded when first needed: the calls made before it is loaded take effect
// in order once it is, and the real library stays out of the process until then.
#include "workstation/core/capture_library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qt_test_app.h"
#include "recording_message_sink.h"
#include "temp_dir.h"

namespace velmora::workstation::test {
namespace {

// Records each call as a string in a vector that the fixture owns, so a test can compare the order
// of forwarded calls against the load.
class RecordingCapture : public CaptureLibrary {
 public:
  // Keeps only a reference, so the vector must outlive this object.
  explicit RecordingCapture(std::vector<std::string>& calls) : calls_(calls) {}
  void init(const QString& appPath, std::uintptr_t application, std::uintptr_t notify) override {
    calls_.push_back("init " + appPath.toStdString() + " " + std::to_string(application) + " " +
                     std::to_string(notify));
  }
  void free() override { calls_.push_back("free"); }
  void setCapImgPath(const QString& folder) override {
    calls_.push_back("path " + folder.toStdString());
  }
  void showCaptureWindow() override { calls_.push_back("show"); }

 private:
  std::vector<std::string>& calls_;
};

// The fixture's loader lambda counts loads and records "loaded". It then either fails with a
// reason or hands out a `RecordingCapture` writing into the same `calls`, so the load and the
// replayed calls show up in one sequence.
struct DeferredCapture : ::testing::Test {
  std::vector<std::string> calls;
  int loads = 0;
  bool loadable = true;
  DeferredCaptureLibrary library{[this](std::string& why) -> std::unique_ptr<CaptureLibrary> {
    ++loads;
    calls.push_back("loaded");
    // `loadable` is read when the load happens, not when the fixture is built, so a test can clear
    // it before its first call.
    if (!loadable) {
      why = "libKelv.so: cannot open shared object file";
      return nullptr;
    }
    return std::make_unique<RecordingCapture>(calls);
  }};
  platform::RecordingMessageSink sink;
  // Redirects user messages into `sink` for the fixture's lifetime. It is declared after `sink`,
  // so it is destroyed first.
  platform::ScopedMessageSink sinkGuard{sink};
};

using Calls = std::vector<std::string>;

// Until `prepare`, calls are only queued: nothing is recorded and `loaded()` stays false. The load
// then comes before the replay, and the replay keeps the original order.
TEST_F(DeferredCapture, CallsBeforeTheLoadAreMadeInOrderOnceItLoads) {
  library.init("/app/", 1, 2);
  library.setCapImgPath("/case/a");
  library.setCapImgPath("/case/b");
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(library.loaded());
  library.prepare();
  EXPECT_EQ(calls, (Calls{"loaded", "init /app/ 1 2", "path /case/a", "path /case/b"}));
  library.prepare();  // once
  // Once loaded, calls go straight through to the library.
  library.setCapImgPath("/case/c");
  library.showCaptureWindow();
  library.free();
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(calls, (Calls{"loaded", "init /app/ 1 2", "path /case/a", "path /case/b",
                          "path /case/c", "show", "free"}));
}

// `showCaptureWindow` loads without `prepare`, replaying the queued calls before "show".
TEST_F(DeferredCapture, TheCaptureWindowLoadsTheLibraryAtOnce) {
  library.init("/app/", 1, 2);
  library.setCapImgPath("/case");
  library.showCaptureWindow();
  EXPECT_EQ(calls, (Calls{"loaded", "init /app/ 1 2", "path /case", "show"}));
}

// The loader runs only once, since "loaded" appears once even though the window is asked for
// twice. Every queued or later call is dropped.
TEST_F(DeferredCapture, ALibraryThatCannotLoadDropsTheCalls) {
  loadable = false;
  library.init("/app/", 1, 2);
  library.showCaptureWindow();
  library.setCapImgPath("/case");
  library.showCaptureWindow();
  library.free();
  EXPECT_EQ(calls, Calls{"loaded"});
  EXPECT_FALSE(library.loaded());
  // Each time the capture window is asked for, the user is told why there is none.
  ASSERT_EQ(sink.messages().size(), 2u);
  for (const auto& message : sink.messages())
    EXPECT_EQ(message.text, "视频采集库无法加载: libKelv.so: cannot open shared object file");
}

TEST_F(DeferredCapture, ALoadedLibraryTellsNothing) {
  library.prepare();
  library.showCaptureWindow();
  EXPECT_TRUE(sink.messages().empty());
}

// Freeing before any load drops the queue without loading. A later `prepare` still does not load.
TEST_F(DeferredCapture, ALibraryNeverLoadedIsNotLoadedToBeFreed) {
  library.init("/app/", 1, 2);
  library.free();
  library.prepare();
  EXPECT_EQ(loads, 0);
  EXPECT_TRUE(calls.empty());
}

TEST(LinkedCaptureLibrary, TheRealLibraryIsLoadedWhenPrepared) {
  velmora::test::qtApp();
  // Checks that the real library is not linked in at startup, which would make the later checks
  // meaningless.
  ASSERT_FALSE(platform::test::libraryLoaded(KELV_LIBRARY)) << "loaded with the program";
  platform::test::TempDir folder(std::filesystem::temp_directory_path(), "velmora-kelv-");
  const QString appPath = QString::fromStdString(folder.path().string()) + '/';
  std::unique_ptr<CaptureLibrary> library = makeLinkedCaptureLibrary(KELV_LIBRARY);
  library->init(appPath, 0, 0);
  library->setCapImgPath(appPath + "case");
  // `init` and `setCapImgPath` alone do not load the library.
  EXPECT_FALSE(platform::test::libraryLoaded(KELV_LIBRARY));
  library->prepare();
  EXPECT_TRUE(platform::test::libraryLoaded(KELV_LIBRARY));
  library->free();
}

// A missing library, and a file that is no library: no capture, and the loader's reason told.
TEST(LinkedCaptureLibrary, AMissingOrBrokenLibraryIsNoCaptureAndTold) {
  velmora::test::qtApp();
  platform::test::TempDir folder(std::filesystem::temp_directory_path(), "velmora-kelv-");
  const auto broken = folder.path() / "libKelv.so";
  // Writes a text file named like the library, so the loader fails on a file that is not a library
  // rather than on a missing one.
  std::FILE* file = std::fopen(broken.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("not a library", file);
  std::fclose(file);
  for (const QString& path :
       {QStringLiteral("/nonexistent/libKelv.so"), QString::fromStdString(broken.string())}) {
    // Each path gets its own sink, so the message count is per path.
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink guard(sink);
    std::unique_ptr<CaptureLibrary> library = makeLinkedCaptureLibrary(path);
    library->init(QStringLiteral("/app/"), 0, 0);
    library->showCaptureWindow();  // nothing to show, and no crash
    library->free();
    ASSERT_EQ(sink.messages().size(), 1u) << path.toStdString();
    // `rfind` with position 0 tests for a prefix: the message must start with the fixed text plus
    // the path, followed by whatever reason the loader gives.
    EXPECT_EQ(sink.messages()[0].text.rfind("视频采集库无法加载: " + path.toStdString(), 0), 0u)
        << sink.messages()[0].text;
  }
}

}  // namespace
}  // namespace velmora::workstation::test
