#pragma once
// Running peer tools through the shell in tests: exit code and output of a command, shell
// quoting, and skipping a test when a tool is not installed (failing it in CI).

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

// Whether a missing peer tool, sample file or X server fails a test rather than skips it: in CI
// (CI=true) every one is installed, so one missing there means the install script lost a step.
bool peersRequired();

// Whether `name` is installed, for a check that is one part of a test: when it is not and peers
// are required, the current test fails naming it.
bool havePeerTool(const std::string& name);

// The dynamic symbols a shared library defines and exports, without versions and without the
// toolchain's own (_init, _fini, _edata, _end, __bss_start); nothing when readelf is missing.
std::optional<std::set<std::string>> ownExportedSymbols(const std::string& library);

}  // namespace velmora::test

// Skips the current test for want of a peer tool, sample file or X server named by `what`; in CI
// fails it instead.
#define VELMORA_SKIP_MISSING(what)                                                  \
  do {                                                                              \
    if (::velmora::test::peersRequired())                                           \
      GTEST_FAIL() << (what) << " (missing in CI: the install script lost a step)"; \
    GTEST_SKIP() << (what);                                                         \
  } while (false)

// Skips the current test unless every named tool is installed (fails it in CI).
#define VELMORA_REQUIRE_TOOLS(...)                                                         \
  do {                                                                                     \
    for (const std::string& velmoraTool : std::initializer_list<std::string>{__VA_ARGS__}) \
      if (!::velmora::test::haveTool(velmoraTool))                                         \
        VELMORA_SKIP_MISSING(velmoraTool + " is not installed");                           \
  } while (false)
