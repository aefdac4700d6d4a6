#pragma once
// Running peer tools through the shell in tests: exit code and output of a command, shell
// quoting, and skipping a test when a tool is not installed.

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <set>
#include <string>

namespace velmora::test {

struct ToolRun {
  int exitCode = -1;  // -1 when the command could not start or did not exit normally
  std::string out;
};

// Where the command's standard error goes: into `out` after its standard output, or away.
enum class StdErr { Merge, Discard };

ToolRun runTool(const std::string& command, StdErr stdErr = StdErr::Merge);

// `s` as one shell word.
std::string quoted(const std::string& s);

// Whether `name` is a command the shell finds.
bool haveTool(const std::string& name);

// The dynamic symbols a shared library defines and exports, without versions and without the
// toolchain's own (_init, _fini, _edata, _end, __bss_start); nothing when readelf is missing.
std::optional<std::set<std::string>> ownExportedSymbols(const std::string& library);

}  // namespace velmora::test

// Skips the current test unless every named tool is installed.
#define VELMORA_REQUIRE_TOOLS(...)                                                         \
  do {                                                                                     \
    for (const std::string& velmoraTool : std::initializer_list<std::string>{__VA_ARGS__}) \
      if (!::velmora::test::haveTool(velmoraTool))                                         \
        GTEST_SKIP() << velmoraTool << " is not installed";                                \
  } while (false)
