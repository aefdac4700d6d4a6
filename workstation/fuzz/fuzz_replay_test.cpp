#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_checks.h"

namespace velmora::workstation::fuzz {
namespace {

namespace fs = std::filesystem;

// Every saved input of a target (seeds and the inputs of fixed crashes) passes its checks.
TEST(FuzzReplay, SavedInputsPassTheirChecks) {
  struct Target {
    const char* folder;
    void (*check)(const uint8_t*, size_t);
  } targets[] = {{"rtf_reader", checkRtfReader},
                 {"word_filler", checkWordFiller},
                 {"report_layout", checkReportLayout},
                 {"hand_over", checkHandOver}};
  for (const auto& t : targets) {
    int inputs = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(VELMORA_REPRODUCERS) / t.folder)) {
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
}  // namespace velmora::workstation::fuzz
