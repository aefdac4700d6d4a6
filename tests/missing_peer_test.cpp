// A test that lacks a peer tool, sample file or X server skips, except in CI (CI=true), which
// installs every one: there it fails naming what is missing. The same for test scripts.
#include <gtest/gtest.h>

#include "tool_runner.h"

namespace velmora::test {
namespace {

TEST(MissingPeer, SkipsOutsideCiAndFailsInCiNamingIt) {
  struct Case {
    const char* env;  // how CI is set for the run
    bool fails;
  } cases[] = {{"env -u CI", false}, {"env CI=false", false}, {"env CI=true", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env);
    const ToolRun probe = runTool(std::string(c.env) + " " + quoted(MISSING_PEER_PROBE));
    EXPECT_EQ(probe.exitCode, c.fails ? 1 : 0) << probe.out;
    EXPECT_NE(probe.out.find("velmora-no-such-tool is not installed"), std::string::npos)
        << probe.out;
    EXPECT_EQ(probe.out.find("ran without its tool"), std::string::npos) << probe.out;
    EXPECT_EQ(probe.out.find("2 FAILED TESTS") != std::string::npos, c.fails) << probe.out;
    EXPECT_EQ(probe.out.find("[  SKIPPED ] 1 test") != std::string::npos, !c.fails) << probe.out;

    const ToolRun script =
        runTool(std::string(c.env) + " bash -c " +
                quoted(". " + quoted(MISSING_PEER_SCRIPT) + "; missing xdotool"));
    EXPECT_EQ(script.exitCode, c.fails ? 1 : 77) << script.out;
    EXPECT_NE(script.out.find("xdotool"), std::string::npos) << script.out;
  }
}

}  // namespace
}  // namespace velmora::test
