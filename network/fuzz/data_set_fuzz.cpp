// libFuzzer target of the control's memory parser: any bytes load or fail cleanly; a loaded data
// set encodes, and in the explicit VR syntaxes its encoding reads back to the same elements at
// the same levels (where the VRs are in the bytes, padding and delimiters cannot change them);
// and the same bytes taken as a received data set in the syntax the first byte picks.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "dataset/control_data_set.h"

namespace {

std::vector<std::pair<uint32_t, int32_t>> shape(const velmora::network::ControlDataSet& ds) {
  std::vector<std::pair<uint32_t, int32_t>> out;
  for (const auto& e : ds.core().DataSet->ElemList) out.emplace_back(e.Tag, e.ElemLevel);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using velmora::network::ControlDataSet;
  using velmora::network::EncodedDataSet;
  ControlDataSet file;
  if (file.LoadDicomBuffer(std::vector<uint8_t>(data, data + size)) == 0) {
    if (velmora::platform::Result<EncodedDataSet> encoded = file.Encode(true);
        encoded && file.TransferSyntax() != 1) {
      std::vector<uint8_t> bytes;
      encoded->copyRange(0, encoded->size(), bytes);
      ControlDataSet again;
      if (again.LoadReceivedDataSet(std::move(bytes), 0, file.TransferSyntax()) != 0 ||
          shape(again) != shape(file))
        __builtin_trap();
    }
  }
  if (size > 0) {
    ControlDataSet received;
    const int code = 1 + data[0] % 22;
    if (received.LoadReceivedDataSet(std::vector<uint8_t>(data, data + size), 1, code) == 0)
      (void)received.Encode(false);
  }
  return 0;
}
