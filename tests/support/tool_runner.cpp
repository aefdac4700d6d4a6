#include "tool_runner.h"

#include <sys/wait.h>

#include <cstdio>

namespace velmora::test {

ToolRun runTool(const std::string& command, StdErr stdErr) {
  ToolRun r;
  FILE* pipe = popen((command + (stdErr == StdErr::Merge ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  const int status = pclose(pipe);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool haveTool(const std::string& name) {
  return runTool("command -v " + quoted(name)).exitCode == 0;
}

}  // namespace velmora::test
