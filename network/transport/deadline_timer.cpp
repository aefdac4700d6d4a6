#include "transport/deadline_timer.h"

namespace velmora::network {

DeadlineTimer::DeadlineTimer(std::function<void()> onTimeout) : onTimeout_(std::move(onTimeout)) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &DeadlineTimer::check);
}

void DeadlineTimer::start(int milliseconds) {
  const Clock::time_point now = Clock::now();
  deadline_ = now + std::chrono::milliseconds(milliseconds);
  // A later deadline waits for the timer already running; an earlier one restarts it.
  if (!timer_.isActive() || deadline_ < firesAt_) arm(now);
}

void DeadlineTimer::stop() { timer_.stop(); }

void DeadlineTimer::arm(Clock::time_point now) {
  // Whole milliseconds, rounded up: the timer is not started for less than what is left.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - now);
  firesAt_ = now + left;
  timer_.start(static_cast<int>(left.count()));
}

void DeadlineTimer::check() {
  const Clock::time_point now = Clock::now();
  if (now < deadline_) return arm(now);
  onTimeout_();
}

}  // namespace velmora::network
