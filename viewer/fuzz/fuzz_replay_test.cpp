#include "fuzz_replay.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz_checks.h"

namespace velmora::viewer::fuzz {
namespace {

namespace fs = std::filesystem;

// Every saved input of the target (the seeds and the inputs of fixed failures) passes its checks.
TEST(ViewerFuzzReplay, SavedInputsPassTheirChecks) {
  EXPECT_GT(
      velmora::test::replaySavedInputs(fs::path(VELMORA_FUZZ_INPUTS) / "corpus/pixel_presentation",
                                       checkPixelPresentation),
      0);
  velmora::test::replaySavedInputs(fs::path(VELMORA_FUZZ_INPUTS) / "reproducers/pixel_presentation",
                                   checkPixelPresentation);
}

}  // namespace
}  // namespace velmora::viewer::fuzz
