#pragma once
// Helpers of the video tests: a temporary folder, file bytes, synthetic frames.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <fstream>
#include <string>

#include "core/frame.h"
#include "core/gbk_text.h"
#include "temp_dir.h"

namespace velmora::video::test {

// The platform tests' temporary folder, with paths as strings.
class TempDir : public platform::test::TempDir {
 public:
  std::string str() const { return path().string(); }
  std::string operator/(const std::string& name) const { return (path() / name).string(); }
};

using platform::test::readBytes;
using platform::test::writeBytes;

// Writes past `bytes` fail with EFBIG in this process while it lives (root too): a disk that
// fills up, without a file system of that size.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, savedHandler_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*savedHandler_)(int) = SIG_DFL;
};

// Memory figures of this process are meaningful only without the sanitizers, whose shadow and
// quarantine of freed blocks dwarf what is measured.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kMemoryFigures = false;
#else
inline constexpr bool kMemoryFigures = true;
#endif

// A line of /proc/self/status in bytes: "VmRSS" (resident now), "VmHWM" (its high-water mark).
inline int64_t processMemory(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1)) * 1024;
  return -1;
}

inline constexpr int64_t kMiB = int64_t{1} << 20;

// Settings files are GBK on disk.
inline void writeGbk(const std::string& path, const std::string& utf8) {
  writeBytes(path, platform::utf8ToGbk(utf8));
}

// A frame whose pixels tell where they are: bytes x mod 256, y mod 256, x / 256 * 16 + y / 256.
inline Frame positionFrame(int width, int height) {
  Frame frame;
  frame.width = width;
  frame.height = height;
  frame.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = frame.pixel(x, y);
      p[0] = static_cast<uint8_t>(x % 256);
      p[1] = static_cast<uint8_t>(y % 256);
      p[2] = static_cast<uint8_t>((x / 256) * 16 + y / 256);
    }
  return frame;
}

}  // namespace velmora::video::test
