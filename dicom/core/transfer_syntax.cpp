/*
 * Maps transfer syntax UIDs to the integer codes the body reader switches on, maps codes back to
 * UIDs, and words the reason a syntax is refused. The fixed syntaxes are compared one by one. The
 * JPEG range 4.50 to 4.66 is parsed from its last two digits, so one arithmetic rule serves both
 * directions. Input UIDs are blank-trimmed before any comparison.
 */
#include "dicom/core/transfer_syntax.h"

#include "dicom/core/dcmelemfun.h"

namespace velmora::dicom {

namespace {

// The JPEG UIDs share this prefix and differ only in a two-digit process number.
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
  // The tail after the prefix must be exactly two characters, so a longer tail like 4.100 is left
  // unknown.
  if (text.size() == kJpegPrefix.size() + 2 && text.starts_with(kJpegPrefix)) {
    const char a = text[kJpegPrefix.size()];
    const char b = text[kJpegPrefix.size() + 1];
    if (a >= '0' && a <= '9' && b >= '0' && b <= '9') {
      const int process = (a - '0') * 10 + (b - '0');
      if (process >= kFirstJpegProcess && process <= kLastJpegProcess) {
        // Process 57, for instance, gives code 4 + 57 - 50 = 11.
        return kJpegBaseline + process - kFirstJpegProcess;
      }
    }
  }
  return kUnknownTransferSyntax;
}

// This undoes TransferSyntaxCodeOfUID for every nonzero code it produces, so a round trip returns
// the trimmed UID.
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
      // Codes 4 to 20 reverse the JPEG rule: code 11 gives 1.2.840.10008.1.2.4.57.
      if (code >= kJpegBaseline && code < kJpegLosslessFirstOrder) {
        return std::string(kJpegPrefix) + std::to_string(kFirstJpegProcess + code - kJpegBaseline);
      }
      return {};
  }
}

std::string UnreadTransferSyntaxReason(std::string_view uid) {
  struct Family {
    std::string_view prefix;  // a UID equal to it, or continuing with '.' and more
    std::string_view name;
  };
  // Only these listed UIDs get a named family, and a match needs exact equality with the trimmed
  // UID.
  static constexpr Family kFamilies[] = {
      {"1.2.840.10008.1.2.4.80", "JPEG-LS lossless"},
      {"1.2.840.10008.1.2.4.81", "JPEG-LS near-lossless"},
      {"1.2.840.10008.1.2.4.90", "JPEG 2000 lossless"},
      {"1.2.840.10008.1.2.4.91", "JPEG 2000"},
      {"1.2.840.10008.1.2.4.92", "JPEG 2000 multi-component lossless"},
      {"1.2.840.10008.1.2.4.93", "JPEG 2000 multi-component"},
      {"1.2.840.10008.1.2.4.201", "High-Throughput JPEG 2000 lossless"},
      {"1.2.840.10008.1.2.4.202", "High-Throughput JPEG 2000 lossless (RPCL)"},
      {"1.2.840.10008.1.2.4.203", "High-Throughput JPEG 2000"},
      {"1.2.840.10008.1.2.1.99", "deflated explicit VR little endian"},
      {"1.2.840.10008.1.2.4.100", "MPEG2 video"},
      {"1.2.840.10008.1.2.4.101", "MPEG2 video"},
      {"1.2.840.10008.1.2.4.102", "MPEG-4 video"},
      {"1.2.840.10008.1.2.4.103", "MPEG-4 video"},
      {"1.2.840.10008.1.2.4.104", "MPEG-4 video"},
      {"1.2.840.10008.1.2.4.105", "MPEG-4 video"},
      {"1.2.840.10008.1.2.4.106", "MPEG-4 video"},
      {"1.2.840.10008.1.2.4.107", "HEVC video"},
      {"1.2.840.10008.1.2.4.108", "HEVC video"},
  };
  // Trimming first lets a padded UID still match its entry.
  const std::string trimmed = TrimBlanks(uid);
  for (const Family& f : kFamilies) {
    if (trimmed == f.prefix) {
      return "The transfer syntax " + std::string(f.name) + " (" + trimmed +
             ") is not supported: such files are not read.";
    }
  }
  // An empty or all-blank UID is reported as absent rather than quoted.
  if (trimmed.empty()) return "The file names no transfer syntax.";
  // Any other text, trimmed, is quoted back as unknown.
  return "The transfer syntax \"" + trimmed + "\" is not one this reader knows.";
}

}  // namespace velmora::dicom
