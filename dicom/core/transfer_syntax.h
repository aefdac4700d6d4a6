#pragma once
// TransferSyntaxCode: the integer naming a data set's transfer syntax.
//   1 implicit VR little endian, 2 explicit VR little endian, 3 explicit VR big endian,
//   4-20 the JPEG syntaxes 1.2.840.10008.1.2.4.50 to .66 in order, 21 ...4.70,
//   522 RLE lossless, 0 any other (rejected).

#include <string>
#include <string_view>

namespace velmora::dicom {

inline constexpr int kUnknownTransferSyntax = 0;
inline constexpr int kImplicitVRLittleEndian = 1;
inline constexpr int kExplicitVRLittleEndian = 2;
inline constexpr int kExplicitVRBigEndian = 3;
inline constexpr int kJpegBaseline = 4;
inline constexpr int kJpegExtended = 5;
inline constexpr int kJpegLosslessFirstOrder = 21;
inline constexpr int kRleLossless = 522;

inline constexpr std::string_view kImplicitVRLittleEndianUID = "1.2.840.10008.1.2";
inline constexpr std::string_view kExplicitVRLittleEndianUID = "1.2.840.10008.1.2.1";
inline constexpr std::string_view kExplicitVRBigEndianUID = "1.2.840.10008.1.2.2";

// The code of a UID; the UID is compared exactly after TrimBlanks.
int TransferSyntaxCodeOfUID(std::string_view uid);
// The UID of a code; empty for 0 and codes outside the table.
std::string UIDOfTransferSyntaxCode(int code);

// Why a file in transfer syntax `uid` is not read, in words: the syntax named when it is one of
// the standard's the reader does not decode (JPEG-LS, JPEG 2000, deflate, video), else the UID.
std::string UnreadTransferSyntaxReason(std::string_view uid);

// Codes 1-3: the pixel data is native and cut into frames by the reader.
inline bool IsNativeTransferSyntax(int code) { return code >= 1 && code <= 3; }
// Codes 4-21 and 522: the pixel data is encapsulated in fragments.
inline bool IsEncapsulatedTransferSyntax(int code) {
  return (code >= 4 && code <= 21) || code == kRleLossless;
}

}  // namespace velmora::dicom
