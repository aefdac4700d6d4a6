#include "core/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <string_view>
#include <vector>

namespace velmora::platform {
namespace {

// Bytes of the target's name kept in the temporary name, so that it stays within NAME_MAX.
constexpr size_t kTempNameStem = 200;

// Distinguishes the temporary files of one process.
std::atomic<unsigned> tempCounter{0};

// Large files go out in steps of this size: each step is handed to the disk once written, and
// the one before it is waited for and dropped from the page cache, so that the final flush has
// little left to do and a large save does not fill the cache.
constexpr size_t kFlushStep = size_t{16} << 20;

[[noreturn]] void throwErrno(const std::string& what, const std::filesystem::path& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

// Whether the file's mode lets this process write it, as for an ordinary user: the owner's,
// group's or others' write bit, whichever class the process is in.
bool modeLetsUsWrite(const struct stat& st) {
  if (st.st_uid == ::geteuid()) return (st.st_mode & S_IWUSR) != 0;
  bool inGroup = st.st_gid == ::getegid();
  if (!inGroup) {
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<size_t>(std::max(count, 0)));
    const int got = ::getgroups(count, groups.data());
    inGroup = got > 0 &&
              std::find(groups.begin(), groups.begin() + got, st.st_gid) != groups.begin() + got;
  }
  return (st.st_mode & (inGroup ? S_IWGRP : S_IWOTH)) != 0;
}

// Whether this process may write the file: the system answers for the effective ids (access
// control lists included). Root, whom the system lets write anything, is held to the mode, so
// a read-only file or another user's stays so.
bool writableByUs(const std::filesystem::path& file, const struct stat& st) {
  if (::geteuid() == 0) return modeLetsUsWrite(st);
  return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
}

// This machine's name as it goes into temporary names: letters, digits and '-' kept, anything
// else '_'. A program folder shared between machines holds the temporaries of each.
const std::string& hostTag() {
  static const std::string tag = [] {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || !*name) return std::string("localhost");
    std::string out = name;
    for (char& c : out)
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
        c = '_';
    return out;
  }();
  return tag;
}

// Removes the temporary files `<stem><host>.<pid>.<n>` in `folder` that a process of this
// machine left and that is gone: what a save killed before its commit left behind. Another
// machine's are never judged here (its process ids mean nothing on this one), nor names without
// a machine.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::string& stem) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const int saved = errno;
  const std::string ours = stem + hostTag() + ".";
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(ours)) continue;
    const std::string_view rest = name.substr(ours.size());
    const size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot + 1 == rest.size()) continue;
    const std::string_view pidText = rest.substr(0, dot), counter = rest.substr(dot + 1);
    const auto digits = [](std::string_view t) {
      return t.size() <= 10 &&
             std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(pidText) || !digits(counter)) continue;
    const long pid = std::stol(std::string(pidText));
    if (pid <= 0 || pid > INT_MAX || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode))
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
  errno = saved;
}

// A target that is a symbolic link stays one: the file it leads to is replaced. A link that
// leads nowhere (yet) is replaced as the target itself.
std::filesystem::path followLinks(const std::filesystem::path& target) {
  std::error_code error;
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(target, error))) return target;
  std::filesystem::path resolved = std::filesystem::canonical(target, error);
  return error ? target : resolved;
}

}  // namespace

AtomicFileWriter::~AtomicFileWriter() { discard(); }

std::string AtomicFileWriter::error() const {
  return failed_.empty() ? std::string() : failed_ + ": " + errorCode_.message();
}

bool AtomicFileWriter::fail(std::string what) {
  errorCode_ = std::error_code(errno, std::generic_category());
  failed_ = std::move(what);
  discard();
  return false;
}

void AtomicFileWriter::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  tempPath_.clear();
}

bool AtomicFileWriter::open(const std::filesystem::path& target) { return open(target, {}); }

bool AtomicFileWriter::open(const std::filesystem::path& target, const std::string& stagedName) {
  discard();
  failed_.clear();
  errorCode_.clear();
  written_ = handedOver_ = 0;
  target_ = followLinks(target);
  folder_ = target_.parent_path();
  if (folder_.empty()) folder_ = ".";
  struct stat existing {};
  const bool replaces = ::stat(target_.c_str(), &existing) == 0;
  if (replaces && S_ISREG(existing.st_mode) && !writableByUs(target_, existing)) {
    errno = EACCES;
    return fail("cannot write " + target.string());
  }
  tempStem_ = "." + target_.filename().string().substr(0, kTempNameStem) + ".";
  if (!stagedName.empty()) {
    removeStaleTemporaries(folder_, tempStem_);
    // The caller's own name, recorded by the caller so that it can finish or drop the file.
    tempPath_ = (folder_ / stagedName).string();
    fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) tempPath_.clear();
  } else {
    // An unnamed file leaves nothing behind when the process dies before commit(); a file
    // system without them gets a named one.
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  }
  if (fd_ < 0 && stagedName.empty() &&
      (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      tempPath_ = nextTempName();
      fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) tempPath_.clear();
  }
  if (fd_ < 0) return fail("cannot create a file beside " + target.string());
  // A killed save of this target left a named temporary only when it had to name one: it
  // replaced the file, or the file system has no unnamed files. A new file on one that has them
  // needs no look through the folder, which grows with every file received into it.
  if (stagedName.empty() && (replaces || !tempPath_.empty()))
    removeStaleTemporaries(folder_, tempStem_);
  // A new file gets the usual mode (0666 less the umask); a replaced one keeps its own.
  if (replaces && ::fchmod(fd_, existing.st_mode & 07777) != 0)
    return fail("cannot set the permissions of " + target.string());
  return true;
}

std::string AtomicFileWriter::nextTempName() const {
  return (folder_ / (tempStem_ + hostTag() + "." + std::to_string(::getpid()) + "." +
                     std::to_string(tempCounter++)))
      .string();
}

void AtomicFileWriter::flushBehind() {
  while (written_ - handedOver_ >= kFlushStep) {
    const auto step = static_cast<off_t>(kFlushStep);
    const auto at = static_cast<off_t>(handedOver_);
    ::sync_file_range(fd_, at, step, SYNC_FILE_RANGE_WRITE);
    if (at >= step) {
      ::sync_file_range(
          fd_, at - step, step,
          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
      ::posix_fadvise(fd_, at - step, step, POSIX_FADV_DONTNEED);
    }
    handedOver_ += kFlushStep;
  }
}

bool AtomicFileWriter::write(std::span<const uint8_t> bytes) {
  if (fd_ < 0) return false;
  const uint8_t* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, std::min(left, kFlushStep));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write " + target_.string());
    }
    p += n;
    left -= static_cast<size_t>(n);
    written_ += static_cast<size_t>(n);
    flushBehind();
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
    // One call takes at most one flush step: the last part it takes may be cut short.
    size_t count = 0, bytes = 0;
    while (next + count < io.size() && count < IOV_MAX && bytes < kFlushStep)
      bytes += io[next + count++].iov_len;
    iovec& last = io[next + count - 1];
    const size_t lastLength = last.iov_len;
    if (bytes > kFlushStep) last.iov_len -= bytes - kFlushStep;
    const ssize_t n = ::writev(fd_, io.data() + next, static_cast<int>(count));
    last.iov_len = lastLength;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write " + target_.string());
    }
    written_ += static_cast<size_t>(n);
    flushBehind();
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

bool AtomicFileWriter::writeAt(uint64_t offset, std::span<const uint8_t> bytes) {
  if (fd_ < 0) return false;
  if (offset > written_ || bytes.size() > written_ - offset) {
    errno = EINVAL;
    return fail("cannot write " + target_.string());
  }
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write " + target_.string());
    }
    bytes = bytes.subspan(static_cast<size_t>(n));
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

bool AtomicFileWriter::commit() {
  if (fd_ < 0) return false;
  if (::fsync(fd_) != 0) return fail("cannot flush " + target_.string());
  // An unnamed file takes the target's name at once when that is free: one step, no rename.
  if (tempPath_.empty() && linkAs(target_.string()) == 0) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) == 0) return true;
    tempPath_ = target_.string();  // it did not exist before: removed again
    return fail("cannot write " + target_.string());
  }
  if (tempPath_.empty() && !linkUnnamed()) return fail("cannot replace " + target_.string());
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return fail("cannot write " + target_.string());
  if (::rename(tempPath_.c_str(), target_.c_str()) != 0)
    return fail("cannot replace " + target_.string());
  tempPath_.clear();
  return true;
}

bool AtomicFileWriter::stage() {
  if (fd_ < 0) return false;
  if (::fsync(fd_) != 0) return fail("cannot flush " + target_.string());
  if (tempPath_.empty() && !linkUnnamed()) return fail("cannot write " + target_.string());
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return fail("cannot write " + target_.string());
  tempPath_.clear();
  return true;
}

bool commitStaged(const std::filesystem::path& staged, const std::filesystem::path& target) {
  return ::rename(staged.c_str(), target.c_str()) == 0;
}

bool syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

int AtomicFileWriter::linkAs(const std::string& name) const {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  const int linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
  // Without /proc the descriptor itself is linked (this needs more rights).
  if (linked != 0 && errno == ENOENT)
    return ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
  return linked;
}

bool AtomicFileWriter::linkUnnamed() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = nextTempName();
    if (linkAs(name) == 0) {
      tempPath_ = std::move(name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

std::optional<std::string> readFileIfExists(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throwErrno("cannot open", path);
  }
  std::string data;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int saved = errno;
      ::close(fd);
      errno = saved;
      throwErrno("cannot read", path);
    }
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view data) {
  AtomicFileWriter file;
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  if (!file.open(path) || !file.write(bytes) || !file.commit()) {
    throw std::system_error(file.errorCode_, file.failed_);
  }
}

}  // namespace velmora::platform
