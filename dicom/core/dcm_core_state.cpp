#include "dicom/core/dcm_core_state.h"

#include "dicom/core/transfer_syntax.h"

namespace velmora::dicom {

void DcmCoreState::ResetCore() {
  const int32_t keptSyntax = TransferSyntax;
  std::string keptUID = std::move(TransferSyntaxUID);
  *this = DcmCoreState{};
  // The transfer syntax survives a reset until the next load sets it.
  TransferSyntax = keptSyntax;
  TransferSyntaxUID = std::move(keptUID);
}

bool SharesChromaByPairs(std::string_view photometric) {
  return photometric == "YBR_FULL_422" || photometric == "YBR_PARTIAL_422";
}

void CreateDefaultFileMeta(DcmCoreState& state) {
  state.FileMeta = MakeDefaultFileMeta();
  state.TransferSyntaxUID = std::string(kImplicitVRLittleEndianUID);
}

}  // namespace velmora::dicom
