// libFuzzer target of the config.xml store: load, save, reload, write and read back.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config_xml_round_trip.h"

namespace {

// A scratch folder for the run, in memory when the machine has /dev/shm (saves flush to disk).
// Kept to the end of the process, when it is removed.
const std::string& scratch() {
  static const std::string* folder = [] {
    std::string base = std::filesystem::is_directory("/dev/shm")
                           ? "/dev/shm"
                           : std::filesystem::temp_directory_path().string();
    auto* pattern = new std::string(base + "/config_xml_fuzz.XXXXXX");
    if (!mkdtemp(pattern->data())) std::abort();
    std::atexit([] { std::filesystem::remove_all(scratch()); });
    return pattern;
  }();
  return *folder;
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
