#include "transport/deadline_timer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <vector>

#include "qt_test_app.h"

namespace velmora::network {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Runs the event loop until `done` or `limit` has passed.
template <typename Done>
void runUntil(Done done, milliseconds limit) {
  const Clock::time_point end = Clock::now() + limit;
  while (!done() && Clock::now() < end)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// Each firing is measured from the restart before it, so a slow machine (a sanitizer, a loaded
// builder) that stalls between two restarts longer than the time-out sees a right firing, not an
// early one; a time-out far above the restart interval makes that rare.
TEST(NetDeadlineTimer, FiresOnceNoEarlierThanTheLastRestart) {
  test::qtApp();
  constexpr milliseconds kTimeout(1000);
  Clock::time_point lastRestart;
  std::vector<Clock::duration> sinceRestart;  // per firing
  DeadlineTimer timer([&] { sinceRestart.push_back(Clock::now() - lastRestart); });
  // Restarted often, as on every read: it fires once, a whole time-out after the last restart.
  for (int i = 0; i < 10; ++i) {
    lastRestart = Clock::now();
    timer.start(int(kTimeout.count()));
    runUntil([] { return false; }, milliseconds(15));
  }
  const size_t duringRestarts = sinceRestart.size();
  runUntil([&] { return sinceRestart.size() > duringRestarts; }, 10 * kTimeout);
  ASSERT_EQ(sinceRestart.size(), duringRestarts + 1) << "fired once after the last restart";
  for (Clock::duration waited : sinceRestart) EXPECT_GE(waited, kTimeout);
  EXPECT_FALSE(timer.isActive());
  runUntil([] { return false; }, milliseconds(100));
  EXPECT_EQ(sinceRestart.size(), duringRestarts + 1);
}

TEST(NetDeadlineTimer, ShorterRestartAndStop) {
  test::qtApp();
  int fired = 0;
  Clock::time_point firedAt;
  DeadlineTimer timer([&] { ++fired, firedAt = Clock::now(); });
  // A shorter time-out than the one running ends sooner.
  timer.start(5000);
  const Clock::time_point started = Clock::now();
  timer.start(30);
  runUntil([&] { return fired > 0; }, milliseconds(2000));
  ASSERT_EQ(fired, 1);
  EXPECT_GE(firedAt - started, milliseconds(30));
  EXPECT_LT(firedAt - started, milliseconds(1500));
  // Stopped, it does not fire.
  timer.start(20);
  timer.stop();
  runUntil([] { return false; }, milliseconds(100));
  EXPECT_EQ(fired, 1);
}

}  // namespace
}  // namespace velmora::network
