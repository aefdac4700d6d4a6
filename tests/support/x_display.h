#pragma once
// Window tests on a real X server: a private Xvfb on a free display number with the openbox
// window manager, started once per test process, and xdotool to drive it as a user would.

#include <gtest/gtest.h>

#include <string>

#include "tool_runner.h"

namespace velmora::test {

class XDisplay {
 public:
  // Starts the server and the window manager on first use and points DISPLAY at them.
  static XDisplay& instance();
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }  // ":N"

  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

 private:
  XDisplay();
  std::string error_;
  std::string name_;
  int server_ = -1;
  int windowManager_ = -1;
};

// xdotool with these arguments on the test display.
ToolRun xdotool(const std::string& args);

}  // namespace velmora::test

// Skips the current test when no X server could be started for it (fails it in CI).
#define VELMORA_REQUIRE_X_DISPLAY()                                                          \
  do {                                                                                       \
    if (!::velmora::test::XDisplay::instance().ok())                                         \
      VELMORA_SKIP_MISSING("no X server: " + ::velmora::test::XDisplay::instance().error()); \
  } while (false)
