// libFuzzer target on the parse entry: any bytes must parse or fail cleanly.
#include <cstddef>
#include <cstdint>

#include "dicom/io/dcm_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmora::dicom;
  DcmParseOptions options;
  options.maxFrameBytes = 16u << 20;  // keep the fuzzer's memory small
  DcmCoreState state;
  std::string message;
  ParseDicomFile(ByteSpan(data, size), state, options, &message);
  GuessTransferSyntax(ByteSpan(data, size));
  return 0;
}
