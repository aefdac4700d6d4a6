// libFuzzer target of the control's memory parser and encoder.
#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmora::network::fuzz::checkDataSet(data, size);
  return 0;
}
