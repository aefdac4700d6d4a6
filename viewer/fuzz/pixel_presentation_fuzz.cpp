// libFuzzer target of the readers of palette colours, VOI LUTs and overlay planes.
#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmora::viewer::fuzz::checkPixelPresentation(data, size);
  return 0;
}
