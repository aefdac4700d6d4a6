#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_checks.h"

namespace velmora::network::fuzz {
namespace {

namespace fs = std::filesystem;

// Every saved input of a target (the seeds and the inputs of fixed failures) passes its checks.
TEST(FuzzReplay, SavedInputsPassTheirChecks) {
  struct Target {
    const char* folder;
    void (*check)(const uint8_t*, size_t);
  } targets[] = {{"corpus", checkPduStream},
                 {"corpus", checkScpStream},
                 {"reproducers/data_set", checkDataSet}};
  for (const auto& t : targets) {
    int inputs = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(VELMORA_FUZZ_INPUTS) / t.folder)) {
      SCOPED_TRACE(entry.path().string());
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), {}};
      t.check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      ++inputs;
    }
    EXPECT_GT(inputs, 0) << t.folder;
  }
}

}  // namespace
}  // namespace velmora::network::fuzz
