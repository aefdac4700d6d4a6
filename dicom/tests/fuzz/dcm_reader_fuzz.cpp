// libFuzzer target of the Part 10 reader.
#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmora::dicom::fuzz::checkReader(data, size);
  return 0;
}
