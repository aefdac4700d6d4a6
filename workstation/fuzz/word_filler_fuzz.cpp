/*
 * libFuzzer entry point: passes every input to checkWordFiller and returns 0.
 */
#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmora::workstation::fuzz::checkWordFiller(data, size);
  return 0;
}
