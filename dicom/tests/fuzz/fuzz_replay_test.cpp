#include "fuzz_replay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fuzz_checks.h"
#include "temp_files.h"

namespace velmora::dicom::fuzz {
namespace {

namespace fs = std::filesystem;

// Every saved input of a target (the seeds and the inputs of fixed failures) passes its checks.
TEST(DicomFuzzReplay, SavedInputsPassTheirChecks) {
  struct Target {
    const char* folder;
    velmora::test::FuzzCheck check;
  } targets[] = {{"corpus/reader", checkReader},
                 {"reproducers/reader", checkReader},
                 {"corpus/writer", checkWriterRoundTrip},
                 {"reproducers/writer", checkWriterRoundTrip}};
  for (const auto& t : targets)
    EXPECT_GT(velmora::test::replaySavedInputs(fs::path(VELMORA_FUZZ_INPUTS) / t.folder, t.check),
              0)
        << t.folder;
}

// The writer's seeds read as files too.
TEST(DicomFuzzReplay, WriterInputsAreReaderInputs) {
  for (const char* folder : {"corpus/writer", "reproducers/writer"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(VELMORA_FUZZ_INPUTS) / folder)) {
      SCOPED_TRACE(entry.path().string());
      const std::string bytes = platform::test::readBytes(entry.path());
      checkReader(reinterpret_cast<const uint8_t*>(bytes.data()) + 1, bytes.size() - 1);
    }
  }
}

}  // namespace
}  // namespace velmora::dicom::fuzz
