#pragma once
// One request per click: a request made while the same one runs, or within the double-click
// interval after it began or ended, is ignored.

#include <QApplication>
#include <QElapsedTimer>

namespace velmora::workstation {

class RepeatGuard {
 public:
  // Whether the request goes ahead now; it then runs until end().
  bool begin() {
    if (running_ || (last_.isValid() && last_.elapsed() < QApplication::doubleClickInterval()))
      return false;
    running_ = true;
    last_.start();
    return true;
  }
  void end() {
    running_ = false;
    last_.start();
  }
  bool running() const { return running_; }

 private:
  bool running_ = false;
  QElapsedTimer last_;  // since the last request began or ended
};

}  // namespace velmora::workstation
