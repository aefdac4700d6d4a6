#pragma once
// A time-out restarted far more often than it fires (on every read, on every PDU): a restart
// only moves the deadline, and one precise timer checks it when it fires, rearming itself for
// what is left. It never fires before the deadline.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace velmora::network {

class DeadlineTimer final : public QObject {
 public:
  explicit DeadlineTimer(std::function<void()> onTimeout);

  // The time-out now ends `milliseconds` from now.
  void start(int milliseconds);
  void stop();
  bool isActive() const { return timer_.isActive(); }

 private:
  using Clock = std::chrono::steady_clock;
  void arm(Clock::time_point now);
  void check();

  std::function<void()> onTimeout_;
  QTimer timer_;
  Clock::time_point deadline_;
  Clock::time_point firesAt_;  // when the timer, as started, fires
};

}  // namespace velmora::network
