// libFuzzer target of the writer's round trip: read, save in the syntax the first byte picks, load
// again.
#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmora::dicom::fuzz::checkWriterRoundTrip(data, size);
  return 0;
}
