#include "dicom/core/transfer_syntax.h"

#include "dicom/core/dcmelemfun.h"

namespace velmora::dicom {

namespace {

constexpr std::string_view kJpegPrefix = "1.2.840.10008.1.2.4.";
constexpr int kFirstJpegProcess = 50;  // 4.50 is code 4, up to 4.66 as code 20
constexpr int kLastJpegProcess = 66;
constexpr std::string_view kJpegLosslessFirstOrderUID = "1.2.840.10008.1.2.4.70";
constexpr std::string_view kRleLosslessUID = "1.2.840.10008.1.2.5";

}  // namespace

int TransferSyntaxCodeOfUID(std::string_view uid) {
  const std::string text = TrimBlanks(uid);
  if (text == kImplicitVRLittleEndianUID) return kImplicitVRLittleEndian;
  if (text == kExplicitVRLittleEndianUID) return kExplicitVRLittleEndian;
  if (text == kExplicitVRBigEndianUID) return kExplicitVRBigEndian;
  if (text == kJpegLosslessFirstOrderUID) return kJpegLosslessFirstOrder;
  if (text == kRleLosslessUID) return kRleLossless;
  if (text.size() == kJpegPrefix.size() + 2 && text.starts_with(kJpegPrefix)) {
    const char a = text[kJpegPrefix.size()];
    const char b = text[kJpegPrefix.size() + 1];
    if (a >= '0' && a <= '9' && b >= '0' && b <= '9') {
      const int process = (a - '0') * 10 + (b - '0');
      if (process >= kFirstJpegProcess && process <= kLastJpegProcess) {
        return kJpegBaseline + process - kFirstJpegProcess;
      }
    }
  }
  return kUnknownTransferSyntax;
}

std::string UIDOfTransferSyntaxCode(int code) {
  switch (code) {
    case kImplicitVRLittleEndian:
      return std::string(kImplicitVRLittleEndianUID);
    case kExplicitVRLittleEndian:
      return std::string(kExplicitVRLittleEndianUID);
    case kExplicitVRBigEndian:
      return std::string(kExplicitVRBigEndianUID);
    case kJpegLosslessFirstOrder:
      return std::string(kJpegLosslessFirstOrderUID);
    case kRleLossless:
      return std::string(kRleLosslessUID);
    default:
      if (code >= kJpegBaseline && code < kJpegLosslessFirstOrder) {
        return std::string(kJpegPrefix) + std::to_string(kFirstJpegProcess + code - kJpegBaseline);
      }
      return {};
  }
}

}  // namespace velmora::dicom
