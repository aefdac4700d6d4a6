// The config.xml fuzz target's inputs, seeds and found reproducers alike, through its check.
#include <gtest/gtest.h>

#include <filesystem>

#include "config_xml_round_trip.h"
#include "tool_runner.h"
#include "video_test_support.h"

namespace velmora::video {
namespace {

TEST(ConfigXmlFuzzReplayTest, StoredInputsPassTheRoundTrip) {
  size_t replayed = 0, linted = 0;
  for (const char* folder : {"corpus", "reproducers"}) {
    std::filesystem::path path = std::filesystem::path(VIDEO_FUZZ_DIR) / folder;
    if (!std::filesystem::is_directory(path)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      if (!entry.is_regular_file()) continue;
      test::TempDir dir;
      EXPECT_EQ(fuzz::checkConfigXmlRoundTrip(test::readBytes(entry.path().string()), dir.str()),
                "")
          << entry.path();
      ++replayed;
      // What the store saved is XML to an independent parser too.
      if (std::filesystem::exists(dir / "saved.xml") && velmora::test::havePeerTool("xmllint")) {
        auto lint =
            velmora::test::runTool("xmllint --noout " + velmora::test::quoted(dir / "saved.xml"),
                                   velmora::test::StdErr::Merge);
        EXPECT_EQ(lint.exitCode, 0) << entry.path() << "\n" << lint.out;
        ++linted;
      }
    }
  }
  EXPECT_GE(replayed, 6u);
  if (velmora::test::havePeerTool("xmllint")) {
    EXPECT_GE(linted, 5u);
  }
}

}  // namespace
}  // namespace velmora::video
