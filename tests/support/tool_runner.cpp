/*
 * Runs shell commands through popen and collects their output and exit code. On top of that it
 * quotes words for the shell, looks tools up with command -v, decides from CI whether a missing
 * peer fails or skips, and lists a shared library's exported symbols from readelf output.
 */
#include "tool_runner.h"

#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace velmora::test {

ToolRun runTool(const std::string& command, StdErr stdErr) {
  ToolRun r;
  FILE* pipe = popen((command + (stdErr == StdErr::Merge ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
  // When popen fails, exitCode stays -1 and out stays empty.
  if (!pipe) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  const int status = pclose(pipe);
  // A command killed by a signal reports -1 instead of a status.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string quoted(const std::string& s) {
  std::string q = "'";
  // Each single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool haveTool(const std::string& name) {
  return runTool("command -v " + quoted(name)).exitCode == 0;
}

bool peersRequired() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

bool havePeerTool(const std::string& name) {
  if (haveTool(name)) return true;
  // Outside CI a missing tool only answers false; in CI the running test also fails.
  if (peersRequired()) ADD_FAILURE() << name << " is not installed (missing in CI)";
  return false;
}

std::optional<std::set<std::string>> ownExportedSymbols(const std::string& library) {
  const std::string output =
      runTool("readelf --dyn-syms -W " + quoted(library), StdErr::Discard).out;
  // Standard error is discarded, so a missing readelf leaves no output.
  if (output.empty()) return std::nullopt;
  const std::set<std::string> toolchain = {"_init", "_fini", "_edata", "_end", "__bss_start"};
  std::set<std::string> own;
  // Columns: Num: Value Size Type Bind Vis Ndx Name
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string num, value, size, type, bind, vis, ndx, name;
    if (!(fields >> num >> value >> size >> type >> bind >> vis >> ndx >> name)) continue;
    // Header rows start with a non-digit; undefined imports and local symbols are not exports.
    if (!std::isdigit(static_cast<unsigned char>(num[0])) || ndx == "UND" || bind == "LOCAL")
      continue;
    // Strips the version suffix, so foo@@VER_1 becomes foo.
    name = name.substr(0, name.find('@'));
    if (!toolchain.count(name)) own.insert(name);
  }
  return own;
}

}  // namespace velmora::test
