/*
 * Drives the foot switch from polled CTS readings. poll compares each reading with the last one,
 * ctsChanged starts the delay, and due reports when the delay has run out.
 */
#include "core/foot_switch.h"

#include <algorithm>

namespace velmora::video {

void FootSwitch::ctsChanged(bool on, int64_t nowMs) {
  if (!on || running_) return;
  running_ = true;
  startedMs_ = nowMs;
}

FootEvent FootSwitch::due(int64_t nowMs) {
  if (!running_ || nowMs - startedMs_ < delayMs_) return FootEvent::None;
  running_ = false;
  // Example: with delay 200 and CTS on at 1000, due(1199) gives None and due(1200) gives Armed for
  // the first trigger; later triggers give Act.
  return triggers_++ > 0 ? FootEvent::Act : FootEvent::Armed;
}

FootEvent FootSwitch::poll(ModemLines& lines, int64_t nowMs) {
  if (lines.isOpen()) {
    std::optional<bool> cts = lines.cts();
    if (!cts) {
      lines.close();
      lastCts_.reset();
      return FootEvent::PortError;
    }
    // The first reading is the line's resting state; only a change from it counts.
    if (lastCts_ && *cts != *lastCts_) ctsChanged(*cts, nowMs);
    lastCts_ = cts;
  }
  // This runs even with the port closed, so a delay already started still fires.
  return due(nowMs);
}

bool FakeModemLines::open(const std::string& portName) {
  ++opens;
  openedName = portName;
  open_ = std::find(available.begin(), available.end(), portName) != available.end();
  return open_;
}

std::optional<bool> FakeModemLines::cts() {
  if (!open_ || failNextRead) return std::nullopt;
  return ctsLine;
}

}  // namespace velmora::video
