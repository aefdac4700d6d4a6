// libFuzzer target of the provider's state machine, fed one peer's bytes.
#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmora::network::fuzz::checkScpStream(data, size);
  return 0;
}
