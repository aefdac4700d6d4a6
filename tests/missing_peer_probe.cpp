// Tests that want a peer which is not installed: what they do outside CI and in CI is checked by
// missing_peer_test.cpp. Not a test of its own.
#include <gtest/gtest.h>

#include "tool_runner.h"

TEST(MissingPeerProbe, WholeTestWantsATool) {
  VELMORA_REQUIRE_TOOLS("sh", "velmora-no-such-tool");
  ADD_FAILURE() << "ran without its tool";
}

TEST(MissingPeerProbe, OnePartWantsATool) {
  if (velmora::test::havePeerTool("velmora-no-such-tool")) ADD_FAILURE() << "found";
}
