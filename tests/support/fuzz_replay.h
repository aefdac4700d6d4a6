#pragma once
// Replays a fuzz target's saved inputs (its seeds and the inputs of fixed failures) as a test.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "temp_files.h"

namespace velmora::test {

using FuzzCheck = void (*)(const uint8_t*, size_t);

// Feeds every file of `folder` to `check`, each under its own trace; answers how many it fed.
inline int replaySavedInputs(const std::filesystem::path& folder, FuzzCheck check) {
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().string());
    const std::string bytes = platform::test::readBytes(entry.path());
    check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ++inputs;
  }
  return inputs;
}

}  // namespace velmora::test
