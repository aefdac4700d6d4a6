// libFuzzer target of the config.xml store: load, save, reload, write and read back.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config_xml_round_trip.h"
#include "temp_files.h"

namespace {

// A scratch folder for the run, in memory when the machine has /dev/shm (saves flush to disk).
// Removed when the process ends.
const std::string& scratch() {
  static const velmora::platform::test::TempDir folder(std::filesystem::is_directory("/dev/shm")
                                                           ? std::filesystem::path("/dev/shm")
                                                           : std::filesystem::temp_directory_path(),
                                                       "config_xml_fuzz.");
  static const std::string path = folder.path().string();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault = velmora::video::fuzz::checkConfigXmlRoundTrip(
      std::string_view(reinterpret_cast<const char*>(data), size), scratch());
  if (!fault.empty()) {
    std::fprintf(stderr, "config.xml store: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
