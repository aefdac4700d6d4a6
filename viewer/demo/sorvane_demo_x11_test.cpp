// sorvane-demo as a user meets it: its usage on --help, and on a real display a message box for a
// file the viewer cannot show.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tool_runner.h"
#include "x_display.h"

namespace velmora::test {
namespace {

// Path of the demo program, passed to the shell quoted so a path with spaces still runs.
const std::string kDemo = SORVANE_DEMO;

TEST(SorvaneDemo, HelpPrintsTheUsage) {
  for (const char* flag : {"--help", "-h"}) {
    // Stderr is thrown away so that run.out holds only what the program printed on stdout.
    const ToolRun run = runTool(quoted(kDemo) + " " + flag, StdErr::Discard);
    EXPECT_EQ(run.exitCode, 0) << flag;
    // rfind with position 0 succeeds only if the text starts the output, so the check is a prefix
    // match.
    EXPECT_EQ(run.out.rfind("usage: sorvane-demo FILE [--library PATH]\n", 0), 0u) << run.out;
  }
  // With no arguments the usage goes to stderr and the exit code is 2, not 0.
  EXPECT_EQ(runTool(quoted(kDemo), StdErr::Discard).exitCode, 2);
}

TEST(SorvaneDemo, FileItCannotShowIsToldInAMessageBox) {
  VELMORA_REQUIRE_X_DISPLAY();
  const auto file = std::filesystem::temp_directory_path() /
                    ("sorvane-demo-" + std::to_string(getpid()) + ".dcm");
  std::ofstream(file) << "not a DICOM file";
  // Runs the demo in the background under the xcb platform, and `echo $!` prints its process id
  // for the kill at the end.
  const ToolRun start = runTool("QT_QPA_PLATFORM=xcb " + quoted(kDemo) + " " +
                                quoted(file.string()) + " >/dev/null 2>&1 & echo $!");
  const int pid = std::stoi(start.out);
  bool boxShown = false;
  // Polls up to 100 times with 100 ms between tries, about ten seconds, for a visible window named
  // exactly "Sorvane".
  for (int i = 0; i < 100 && !boxShown; ++i) {
    boxShown = xdotool("search --onlyvisible --name '^Sorvane$'").exitCode == 0;
    if (!boxShown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(boxShown);
  // The main window's title starts with "Sorvane - ", so it must be shown as well as the message
  // box.
  EXPECT_EQ(xdotool("search --onlyvisible --name '^Sorvane - '").exitCode, 0);
  kill(pid, SIGTERM);
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace velmora::test
