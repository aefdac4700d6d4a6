#include "fuzz_replay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fuzz_checks.h"

namespace velmora::network::fuzz {
namespace {

namespace fs = std::filesystem;

// Every saved input of a target (the seeds and the inputs of fixed failures) passes its checks.
TEST(FuzzReplay, SavedInputsPassTheirChecks) {
  struct Target {
    const char* folder;
    velmora::test::FuzzCheck check;
  } targets[] = {{"corpus", checkPduStream},
                 {"corpus", checkScpStream},
                 {"reproducers/data_set", checkDataSet}};
  for (const auto& t : targets)
    EXPECT_GT(velmora::test::replaySavedInputs(fs::path(VELMORA_FUZZ_INPUTS) / t.folder, t.check),
              0)
        << t.folder;
}

}  // namespace
}  // namespace velmora::network::fuzz
