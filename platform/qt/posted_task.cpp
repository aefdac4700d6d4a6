#include "qt/posted_task.h"

#include <QCoreApplication>

#include "core/tsan_annotations.h"

namespace velmora::platform {
namespace {

class TaskEvent : public QEvent {
 public:
  explicit TaskEvent(std::function<void()> task) : QEvent(type()), task(std::move(task)) {}
  // Also when the receiver is destroyed first and the event is dropped unrun.
  ~TaskEvent() override { takeOver(this); }
  static QEvent::Type type() {
    static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
    return registered;
  }
  std::function<void()> task;
};

}  // namespace

void postTask(QObject* receiver, std::function<void()> task) {
  auto* event = new TaskEvent(std::move(task));
  // Taken over by the receiver before it reads the event's type, or by the event itself when it
  // is dropped unrun.
  handOver(receiver);
  handOver(event);
  QCoreApplication::postEvent(receiver, event);
}

bool runPostedTask(QObject* receiver, QEvent* e) {
  takeOver(receiver);
  if (e->type() != TaskEvent::type()) return false;
  static_cast<TaskEvent*>(e)->task();
  return true;
}

}  // namespace velmora::platform
