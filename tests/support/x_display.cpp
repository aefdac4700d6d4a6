#include "x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace velmora::test {

namespace {

// Starts `argv` with standard output and error sent away (or to the file `log`); keeps `keepFd`
// open in the child.
int spawn(const std::vector<std::string>& argv, int keepFd = -1, const std::string& log = {}) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int null = open("/dev/null", O_RDWR);
  const int out = log.empty() ? null : open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  dup2(null, STDIN_FILENO);
  dup2(out >= 0 ? out : null, STDOUT_FILENO);
  dup2(out >= 0 ? out : null, STDERR_FILENO);
  for (int fd = 3; fd < 256; ++fd)
    if (fd != keepFd) close(fd);
  setpgid(0, 0);  // a group of its own: killed with its children, never with the tests
  prctl(PR_SET_PDEATHSIG, SIGTERM);  // and gone when a test process dies without cleaning up
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

void stop(int pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

XDisplay& XDisplay::instance() {
  static XDisplay display;
  return display;
}

XDisplay::XDisplay() {
  if (!haveTool("Xvfb")) {
    error_ = "Xvfb is not installed";
    return;
  }
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    error_ = "no pipe";
    return;
  }
  // Xvfb picks a free display number itself and writes it to the pipe once it accepts clients.
  // VELMORA_X_SCREEN (as "800x600x24") gives the screen another size.
  const char* screen = getenv("VELMORA_X_SCREEN");
  server_ = spawn({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                   screen && *screen ? screen : "1400x1050x24", "-nolisten", "tcp"},
                  pipeFds[1]);
  close(pipeFds[1]);
  std::string number;
  pollfd wait{pipeFds[0], POLLIN, 0};
  while (poll(&wait, 1, 15000) > 0) {
    char c;
    if (read(pipeFds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(pipeFds[0]);
  if (number.empty()) {
    error_ = "Xvfb did not start";
    stop(server_);
    server_ = -1;
    return;
  }
  name_ = ":" + number;
  setenv("DISPLAY", name_.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  if (!haveTool("openbox")) {
    error_ = "openbox is not installed";
    return;
  }
  // The window manager is at work once it has published its desktops. A loaded machine may take
  // a while to get there; one that exits or stays silent is started again.
  const std::string log = (std::filesystem::temp_directory_path() /
                           ("velmora-openbox-" + std::to_string(getpid()) + ".log"))
                              .string();
  std::string exits;
  for (int attempt = 0; attempt < 3; ++attempt) {
    windowManager_ = spawn({"openbox", "--sm-disable"}, -1, log);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (xdotool("get_num_desktops").exitCode == 0) {
        std::filesystem::remove(log);
        return;
      }
      if (waitpid(windowManager_, &status, WNOHANG) == windowManager_) {
        windowManager_ = -1;
        exits += " exited with status " + std::to_string(status) + ";";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (windowManager_ > 0) {
      exits += " silent for 30 s;";
      stop(windowManager_);
      windowManager_ = -1;
    }
  }
  std::ifstream said(log);
  const std::string printed((std::istreambuf_iterator<char>(said)), {});
  std::filesystem::remove(log);
  error_ = "openbox did not start (" + exits + " it printed: " + printed + ")";
}

XDisplay::~XDisplay() {
  stop(windowManager_);
  stop(server_);
}

ToolRun xdotool(const std::string& args) { return runTool("xdotool " + args, StdErr::Discard); }

}  // namespace velmora::test
