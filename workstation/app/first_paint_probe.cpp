/*
 * Only when the probe variable is non-empty, installs an event filter on the window, owned by the
 * window. At the first Paint event the filter queues a zero-delay timer, which prints the
 * monotonic time in nanoseconds and exits the event loop with 0.
 */
#include "first_paint_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>

namespace velmora::workstation {
namespace {

class FirstPaint : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      // Runs once this paint has been done.
      QTimer::singleShot(0, [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
        QCoreApplication::exit(0);
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool seen_ = false;
};

}  // namespace

void probeFirstPaint(QWidget& window) {
  if (qEnvironmentVariableIsEmpty(kFirstPaintProbeVariable)) return;
  window.installEventFilter(new FirstPaint(&window));
}

}  // namespace velmora::workstation
