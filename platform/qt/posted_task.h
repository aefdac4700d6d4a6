#pragma once
// Work handed from any thread to the thread of a QObject, as a hand-over ThreadSanitizer sees:
// the task is made first, then marked handed over, then queued (QMetaObject::invokeMethod would
// make its copy of the task after any mark we could set). The receiver runs it from its event():
//
//   bool Receiver::event(QEvent* e) {
//     if (platform::runPostedTask(this, e)) return true;
//     ...
//
// A task whose receiver is destroyed before it runs is dropped.

#include <QEvent>
#include <QObject>
#include <functional>

namespace velmora::platform {

void postTask(QObject* receiver, std::function<void()> task);

// Runs `e` when it is a task posted to `receiver`; false for any other event.
bool runPostedTask(QObject* receiver, QEvent* e);

}  // namespace velmora::platform
