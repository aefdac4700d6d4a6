#pragma once
// The one exception type of the DICOM core: malformed input deep inside a reader raises it, the
// entry points (ParseDicomFile, the access members) catch it and return their failure result.

#include <stdexcept>
#include <string>
#include <utility>

namespace velmora::dicom {

enum class DcmErrorCode {
  LengthCheck,      // a value would pass the end of the data (the VL readers)
  Truncated,        // a tag, VR, length or value field lies past the end of the data
  UndefinedLength,  // an undefined length where a byte count is needed
  UnexpectedTag,    // an item, delimiter or element where it does not belong
  Overrun,          // an element runs past the end of its item or sequence
  TooDeep,          // sequences nested beyond the limit
  UnknownTransferSyntax,
  EmptyDataSet,
  UnsupportedPixelLayout,
  PixelDataTruncated,  // the pixel data holds only a small part of the frame it claims
  NotARegularFile,     // a named pipe, a directory or a device
};

class DcmError : public std::runtime_error {
 public:
  DcmError(DcmErrorCode code, const std::string& message, std::string detail = {})
      : std::runtime_error(message), code_(code), detail_(std::move(detail)) {}
  DcmErrorCode code() const { return code_; }
  // What is wrong, in words, beside the fixed text (may be empty).
  const std::string& detail() const { return detail_; }
  // The fixed text followed by the words.
  std::string explained() const { return detail_.empty() ? what() : what() + (" " + detail_); }

 private:
  DcmErrorCode code_;
  std::string detail_;
};

// Fixed texts of the VL readers.
inline constexpr const char* kReadLitShortVLMessage = "Exception:ReadLitShortVL_Disk.";
inline constexpr const char* kReadLitLongVLMessage = "Exception:ReadLitLongVL_Disk.";
inline constexpr const char* kReadBigShortVLMessage = "Exception:ReadBigShortVL_Disk.";
inline constexpr const char* kReadBigLongVLMessage = "Exception: ReadBigLongVL_Disk.";

}  // namespace velmora::dicom
