/*
 * libFuzzer entry point: passes every input to checkHandOver and returns 0.
 */
#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmora::workstation::fuzz::checkHandOver(data, size);
  return 0;
}
