// libFuzzer target of the PDU reader, the PDU decoders and the command parser.
#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmora::network::fuzz::checkPduStream(data, size);
  return 0;
}
