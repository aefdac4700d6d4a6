#pragma once
// Which loader a file goes to, from its first bytes.

#include <string>

namespace velmora::viewer {

// DetectFileKind results.
enum FileKind : int {
  kDicomFileKind = 0,
  kBmpFileKind = 1,
  kJpegFileKind = 2,
  kUnreadableFile = -1
};

// 0 DICOM ("DICM" at 128, or nothing else recognised), 1 BMP ("BM"), 2 JPEG (FF D8 FF E0);
// kUnreadableFile when the file cannot be opened.
int DetectFileKind(const std::string& path);

}  // namespace velmora::viewer
