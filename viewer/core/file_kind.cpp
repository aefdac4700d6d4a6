/*
 * Reads at most a file's first 132 bytes to pick its loader: DICOM for "DICM" at offset 128, then
 * BMP for "BM", then JPEG for FF D8 FF E0. Anything else, including short files, goes to the DICOM
 * loader.
 */
#include "viewer/core/file_kind.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>

namespace velmora::viewer {

int DetectFileKind(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kUnreadableFile;
  std::array<std::uint8_t, 132> head{};
  std::size_t got = 0;
  // read may return fewer bytes than asked for, so it loops until 132 bytes, end of file or an
  // error.
  while (got < head.size()) {
    const ssize_t r = ::read(fd, head.data() + got, head.size() - got);
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  ::close(fd);
  // Tested first, so a DICOM file whose preamble begins with "BM" still counts as DICOM.
  if (got >= 132 && head[128] == 'D' && head[129] == 'I' && head[130] == 'C' && head[131] == 'M') {
    return kDicomFileKind;
  }
  if (got >= 2 && head[0] == 'B' && head[1] == 'M') return kBmpFileKind;
  if (got >= 4 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF && head[3] == 0xE0) {
    return kJpegFileKind;
  }
  return kDicomFileKind;
}

}  // namespace velmora::viewer
