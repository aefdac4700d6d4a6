/*
 * Drives FootSwitch through timed scripts of CTS readings from FakeModemLines and checks the event
 * each poll returns. A rising CTS edge starts the delay; the first expiry arms and the next expiry
 * acts; a failed read reports one port error. Separate tests call ctsChanged and due directly, to
 * check that a changed delay applies only from the next trigger and that polling a port that never
 * opened stays silent.
 */
#include "core/foot_switch.h"

#include <gtest/gtest.h>

namespace velmora::video {
namespace {

// One step of a foot-switch script: at `ms` set CTS (or break the port), poll, expect an event.
struct Step {
  int64_t ms;
  int cts;  // 0 off, 1 on, -1 port fails
  FootEvent expected;
};

void runScript(const char* name, int32_t delay, const std::vector<Step>& steps) {
  FakeModemLines lines;
  ASSERT_TRUE(lines.open("/dev/ttyS0"));
  FootSwitch foot(delay);
  for (const Step& step : steps) {
    // A step with cts -1 fails only this poll's read and keeps the previous CTS level for later
    // steps.
    lines.failNextRead = step.cts < 0;
    if (step.cts >= 0) lines.ctsLine = step.cts == 1;
    EXPECT_EQ(foot.poll(lines, step.ms), step.expected) << name << " at " << step.ms << " ms";
  }
}

TEST(FootSwitchTest, Scripts) {
  using E = FootEvent;
  // Trace: the edge at 0 with delay 200 arms at 200. The next edge, at 400, is due at 600, so the
  // poll at 599 still gives None even though CTS has fallen.
  runScript("first press arms, second acts", 200,
            {{-10, 0, E::None},
             {0, 1, E::None},
             {199, 1, E::None},
             {200, 1, E::Armed},
             {300, 0, E::None},
             {400, 1, E::None},
             {599, 0, E::None},
             {600, 0, E::Act}});
  // The edge at 1000 is due at 1200. The edge at 1100 does not restart the delay, or Act would
  // come at 1300.
  runScript("presses during the delay are ignored", 200,
            {{-10, 0, E::None},
             {0, 1, E::None},
             {200, 0, E::Armed},
             {1000, 1, E::None},
             {1050, 0, E::None},
             {1100, 1, E::None},
             {1150, 0, E::None},
             {1200, 0, E::Act},
             {1300, 0, E::None},
             {2000, 0, E::None}});
  runScript("only CTS turning on starts the delay", 100,
            {{0, 0, E::None},
             {500, 0, E::None},
             {600, 1, E::None},
             {700, 1, E::Armed},
             {800, 1, E::None},
             {900, 0, E::None},
             {1000, 0, E::None}});
  // CTS already on at time 0 is the baseline, not an edge, so only the rise at 800 counts, and it
  // arms at 900.
  runScript("a switch resting with CTS on: the first reading is the baseline", 100,
            {{0, 1, E::None},
             {100, 1, E::None},
             {500, 1, E::None},
             {600, 0, E::None},
             {700, 0, E::None},
             {800, 1, E::None},
             {900, 1, E::Armed}});
  // With delay 0, the event comes on the same poll as the edge.
  runScript("zero delay acts on the next poll", 0,
            {{-10, 0, E::None}, {0, 1, E::Armed}, {10, 0, E::None}, {20, 1, E::Act}});
  // The failed read at 100 gives PortError but does not cancel the delay begun at 0, which still
  // arms at 200. The later failed read at 1000 gives None.
  runScript("the port vanishes: one error, then silence", 200,
            {{-10, 0, E::None},
             {0, 1, E::None},
             {100, -1, E::PortError},
             {200, 1, E::Armed},
             {300, 0, E::None},
             {400, 1, E::None},
             {1000, -1, E::None}});
}

// Trace: delay 200 from 0 arms at 200. After setDelay(1000), the edge at 300 is due at 1300, so
// 1299 gives None while the delay is still running.
TEST(FootSwitchTest, SetDelayAppliesToTheNextTrigger) {
  FootSwitch foot(200);
  foot.ctsChanged(true, 0);
  EXPECT_EQ(foot.due(200), FootEvent::Armed);
  foot.setDelay(1000);
  foot.ctsChanged(true, 300);
  EXPECT_EQ(foot.due(1299), FootEvent::None);
  EXPECT_TRUE(foot.delayRunning());
  EXPECT_EQ(foot.due(1300), FootEvent::Act);
  EXPECT_EQ(foot.triggers(), 2);
  // A negative delay is clamped to 0.
  foot.setDelay(-5);
  EXPECT_EQ(foot.delay(), 0);
}

// Opening COM1 on the fake fails, and polls of the unopened port give None, not PortError.
TEST(FootSwitchTest, ClosedPortIsSilent) {
  FakeModemLines lines;
  EXPECT_FALSE(lines.open("COM1"));
  FootSwitch foot;
  for (int64_t t = 0; t < 1000; t += 100) EXPECT_EQ(foot.poll(lines, t), FootEvent::None);
}

}  // namespace
}  // namespace velmora::video
