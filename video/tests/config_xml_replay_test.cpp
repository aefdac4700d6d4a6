// The config.xml fuzz target's inputs, seeds and found reproducers alike, through its check.
#include <gtest/gtest.h>

#include <filesystem>

#include "config_xml_round_trip.h"
#include "video_test_support.h"

namespace velmora::video {
namespace {

TEST(ConfigXmlFuzzReplayTest, StoredInputsPassTheRoundTrip) {
  size_t replayed = 0;
  for (const char* folder : {"corpus", "reproducers"}) {
    std::filesystem::path path = std::filesystem::path(VIDEO_FUZZ_DIR) / folder;
    if (!std::filesystem::is_directory(path)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      if (!entry.is_regular_file()) continue;
      test::TempDir dir;
      EXPECT_EQ(fuzz::checkConfigXmlRoundTrip(test::readBytes(entry.path().string()), dir.str()), "") << entry.path();
      ++replayed;
    }
  }
  EXPECT_GE(replayed, 6u);
}

}  // namespace
}  // namespace velmora::video
