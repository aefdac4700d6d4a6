/*
 * Checks the window-message layer over Qt: windowHandle gives an object a stable handle, and
 * postMessage queues a WindowMessageEvent that the object's event() receives later on its own
 * thread. Handles of destroyed objects stop accepting posts and are not handed out again. postTask
 * and runPostedTask carry closures to a receiver in the same queued way. Window records every
 * message it gets and runs onMessage after each, so a test can stop an event loop once enough have
 * arrived. The fixture creates the QCoreApplication all of this needs, once per suite.
 */
#include "qt/winmsg.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "qt/posted_task.h"

namespace velmora::platform {
namespace {

constexpr uint32_t WM_VIDEOCAP_CLOSED = WM_USER + 1101;
constexpr uint32_t WM_CUTRECT_SAVED = WM_USER + 1102;

struct Received {
  uint32_t message;
  WPARAM wParam;
  LPARAM lParam;
};

class Window : public QObject {
 public:
  std::vector<Received> received;
  std::function<void()> onMessage = [] {};

 protected:
  bool event(QEvent* e) override {
    // Other events fall through to QObject's handling; window messages are consumed here.
    if (e->type() != WindowMessageEvent::eventType()) return QObject::event(e);
    auto* m = static_cast<WindowMessageEvent*>(e);
    received.push_back({m->message(), m->wParam(), m->lParam()});
    onMessage();
    return true;
  }
};

class WinMsgTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QCoreApplication::instance()) {
      // QCoreApplication keeps argc and argv by reference, so they are static to outlive the
      // suite.
      static int argc = 1;
      static char name[] = "winmsg_test";
      static char* argv[] = {name, nullptr};
      app = new QCoreApplication(argc, argv);
    }
  }
  static inline QCoreApplication* app = nullptr;
};

TEST_F(WinMsgTest, PostedMessagesArriveQueuedInOrderWithTheirParameters) {
  Window window;
  const WindowHandle handle = windowHandle(&window);
  EXPECT_NE(handle, kNoWindow);
  EXPECT_EQ(windowHandle(&window), handle);
  EXPECT_EQ(findWindow(handle), &window);

  EXPECT_TRUE(postMessage(handle, WM_VIDEOCAP_CLOSED, 11, 22));
  // Extreme values: every WPARAM bit set and a negative LPARAM must come back unchanged.
  EXPECT_TRUE(postMessage(handle, WM_CUTRECT_SAVED, ~WPARAM(0), -1));
  EXPECT_TRUE(window.received.empty()) << "posting must not deliver at once";
  QEventLoop loop;
  window.onMessage = [&] {
    if (window.received.size() == 2) loop.quit();
  };
  // Safety stop after five seconds, so a lost message fails the size check below instead of
  // hanging.
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  loop.exec();
  ASSERT_EQ(window.received.size(), 2u);
  EXPECT_EQ(window.received[0].message, 0x84Du);
  EXPECT_EQ(window.received[0].wParam, 11u);
  EXPECT_EQ(window.received[0].lParam, 22);
  EXPECT_EQ(window.received[1].message, WM_CUTRECT_SAVED);
  EXPECT_EQ(window.received[1].wParam, ~WPARAM(0));
  EXPECT_EQ(window.received[1].lParam, -1);
}

TEST_F(WinMsgTest, ClosedWindowsGetNothingAndHandlesAreNotReused) {
  auto window = std::make_unique<Window>();
  const WindowHandle handle = windowHandle(window.get());
  window.reset();
  EXPECT_FALSE(isWindow(handle));
  // A stale handle, the empty handle and a number never issued are all refused.
  EXPECT_FALSE(postMessage(handle, WM_VIDEOCAP_CLOSED, 11, 22));
  EXPECT_FALSE(postMessage(kNoWindow, WM_VIDEOCAP_CLOSED, 11, 22));
  EXPECT_FALSE(postMessage(987654321, WM_VIDEOCAP_CLOSED, 11, 22));

  Window next;
  EXPECT_NE(windowHandle(&next), handle);
  // Runs any queued event, so a misrouted one would show up in next.received.
  QCoreApplication::processEvents();
  EXPECT_TRUE(next.received.empty());
}

TEST_F(WinMsgTest, WindowDestroyedWithAMessageQueuedNeverSeesIt) {
  auto* window = new Window;
  const WindowHandle handle = windowHandle(window);
  EXPECT_TRUE(postMessage(handle, WM_VIDEOCAP_CLOSED, 11, 22));
  delete window;
  QCoreApplication::processEvents();  // must not touch the deleted window
  EXPECT_FALSE(isWindow(handle));
}

TEST_F(WinMsgTest, PostFromAnotherThreadRunsOnTheWindowsThread) {
  Window window;
  const WindowHandle handle = windowHandle(&window);
  std::unique_ptr<QThread> poster(
      QThread::create([handle] { postMessage(handle, WM_USER + 1, 1, 2); }));
  poster->start();
  poster->wait();
  // wait() ensures the post has happened; the event then runs here, on the thread that owns
  // window.
  QCoreApplication::processEvents();
  ASSERT_EQ(window.received.size(), 1u);
  EXPECT_EQ(window.received[0].message, WM_USER + 1);
}

// Tasks posted from other threads run on the receiver's thread, in order; a task whose receiver
// is destroyed first is dropped unrun (and its captures freed).
class TaskReceiver : public QObject {
 protected:
  // A true result from runPostedTask ends the handling; otherwise QObject handles the event.
  bool event(QEvent* e) override { return runPostedTask(this, e) || QObject::event(e); }
};

TEST_F(WinMsgTest, PostedTasksRunOnTheReceiversThreadOrAreDropped) {
  auto receiver = std::make_unique<TaskReceiver>();
  std::vector<int> ran;
  std::vector<Qt::HANDLE> threads;
  std::thread poster([&] {
    for (int i = 0; i < 3; ++i)
      postTask(receiver.get(), [&, i] {
        ran.push_back(i);
        threads.push_back(QThread::currentThreadId());
      });
  });
  poster.join();
  EXPECT_TRUE(ran.empty()) << "queued, not run on the posting thread";
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  for (Qt::HANDLE thread : threads) EXPECT_EQ(thread, QThread::currentThreadId());

  // While the task sits in the queue, its copy of kept raises the count to 2; dropping the task
  // with its receiver brings the count back to 1.
  auto kept = std::make_shared<int>(7);
  std::thread late([&] { postTask(receiver.get(), [kept] { ADD_FAILURE() << "ran"; }); });
  late.join();
  receiver.reset();
  EXPECT_EQ(kept.use_count(), 1) << "the dropped task is freed with its receiver";
  // Flushes the queue, so a dropped task that still ran would hit ADD_FAILURE.
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace velmora::platform
