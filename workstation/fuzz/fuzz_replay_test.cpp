#include "fuzz_replay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fuzz_checks.h"

namespace velmora::workstation::fuzz {
namespace {

namespace fs = std::filesystem;

// Every saved input of a target (seeds and the inputs of fixed crashes) passes its checks.
TEST(FuzzReplay, SavedInputsPassTheirChecks) {
  struct Target {
    const char* folder;
    velmora::test::FuzzCheck check;
  } targets[] = {{"rtf_reader", checkRtfReader},
                 {"word_filler", checkWordFiller},
                 {"report_layout", checkReportLayout},
                 {"hand_over", checkHandOver}};
  for (const auto& t : targets)
    EXPECT_GT(velmora::test::replaySavedInputs(fs::path(VELMORA_REPRODUCERS) / t.folder, t.check),
              0)
        << t.folder;
}

}  // namespace
}  // namespace velmora::workstation::fuzz
