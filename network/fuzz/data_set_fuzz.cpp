// libFuzzer target of the control's memory parser: any bytes load or fail cleanly, a loaded data
// set encodes, and the same bytes taken as a received data set in the syntax the first byte picks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dataset/control_data_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using velmora::network::ControlDataSet;
  ControlDataSet file;
  if (file.LoadDicomBuffer(std::vector<uint8_t>(data, data + size)) == 0) (void)file.Encode(true);
  if (size > 0) {
    ControlDataSet received;
    const int code = 1 + data[0] % 22;
    if (received.LoadReceivedDataSet(std::vector<uint8_t>(data, data + size), 1, code) == 0)
      (void)received.Encode(false);
  }
  return 0;
}
