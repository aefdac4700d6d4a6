#include "dicom/writer/atomic_file.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace velmora::dicom {

namespace {

// Bytes of the target's name kept in the temporary name.
constexpr size_t kTempNameStem = 200;

// Distinguishes the temporary files of one process.
std::atomic<unsigned> tempCounter{0};

}  // namespace

AtomicFileWriter::~AtomicFileWriter() { discard(); }

bool AtomicFileWriter::fail(const std::string& what) {
  error_ = what + ": " + std::strerror(errno);
  discard();
  return false;
}

void AtomicFileWriter::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  tempPath_.clear();
}

bool AtomicFileWriter::open(const std::filesystem::path& target) {
  discard();
  error_.clear();
  target_ = target;
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // Created with the usual mode (0666 less the umask), like any new file.
  // The name is cut so that the temporary name stays within NAME_MAX for any valid target name.
  const std::string base =
      "." + target.filename().string().substr(0, kTempNameStem) + "." + std::to_string(::getpid()) + ".";
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    tempPath_ = (folder / (base + std::to_string(tempCounter++))).string();
    fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    tempPath_.clear();
    return fail("cannot create a file in " + folder.string());
  }
  return true;
}

bool AtomicFileWriter::write(std::span<const uint8_t> bytes) {
  if (fd_ < 0) return false;
  const uint8_t* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write " + target_.string());
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

bool AtomicFileWriter::write(std::span<const std::span<const uint8_t>> parts) {
  if (fd_ < 0) return false;
  std::vector<iovec> io;
  io.reserve(parts.size());
  for (std::span<const uint8_t> part : parts) {
    if (!part.empty()) io.push_back(iovec{const_cast<uint8_t*>(part.data()), part.size()});
  }
  size_t next = 0;
  while (next < io.size()) {
    const int count = static_cast<int>(std::min<size_t>(io.size() - next, IOV_MAX));
    const ssize_t n = ::writev(fd_, io.data() + next, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write " + target_.string());
    }
    // Step over what was written; a part written in part continues from where it stopped.
    size_t done = static_cast<size_t>(n);
    while (next < io.size() && done >= io[next].iov_len) done -= io[next++].iov_len;
    if (next < io.size()) {
      io[next].iov_base = static_cast<uint8_t*>(io[next].iov_base) + done;
      io[next].iov_len -= done;
    }
  }
  return true;
}

bool AtomicFileWriter::commit() {
  if (fd_ < 0) return false;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return fail("cannot write " + target_.string());
  if (::rename(tempPath_.c_str(), target_.c_str()) != 0) return fail("cannot replace " + target_.string());
  tempPath_.clear();
  return true;
}

}  // namespace velmora::dicom
