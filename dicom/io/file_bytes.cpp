#include "dicom/io/file_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace velmora::dicom {

namespace {

// Reads up to `size` bytes into `data`; the count read, or nullopt on a read error.
std::optional<size_t> readAll(int fd, uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;  // the file shrank while it was read
    done += static_cast<size_t>(n);
  }
  return done;
}

class Fd {
 public:
  explicit Fd(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // The size of a regular file, or nullopt.
  std::optional<size_t> regularFileSize() const {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<size_t>(info.st_size);
  }

 private:
  int fd_;
};

size_t pageSize() {
  static const size_t size = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

std::optional<FileBuffer> FileBuffer::Read(const std::string& path) {
  const Fd fd(path);
  const auto size = fd.regularFileSize();
  if (!size) return std::nullopt;
  FileBuffer buffer(nullptr, 0, 0);
  if (*size >= kMappedFrom) {
    void* map = ::mmap(nullptr, *size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return std::nullopt;
    buffer.data_ = static_cast<uint8_t*>(map);
    buffer.mapped_ = *size;
  } else {
    buffer.heap_ = std::make_unique_for_overwrite<uint8_t[]>(*size);
    buffer.data_ = buffer.heap_.get();
  }
  const auto got = readAll(fd.get(), buffer.data_, *size);
  if (!got) return std::nullopt;
  buffer.size_ = *got;
  return buffer;
}

FileBuffer::FileBuffer(FileBuffer&& other) noexcept
    : heap_(std::move(other.heap_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)),
      released_(std::exchange(other.released_, 0)) {}

FileBuffer& FileBuffer::operator=(FileBuffer&& other) noexcept {
  if (this != &other) {
    free();
    heap_ = std::move(other.heap_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
    released_ = std::exchange(other.released_, 0);
  }
  return *this;
}

FileBuffer::~FileBuffer() { free(); }

void FileBuffer::free() {
  if (mapped_ > 0) ::munmap(data_, mapped_);
  heap_.reset();
  data_ = nullptr;
  mapped_ = 0;
}

void FileBuffer::releaseBefore(size_t end) {
  if (mapped_ == 0) return;  // heap memory stays with the allocator
  const size_t pages = std::min(end, size_) / pageSize() * pageSize();
  if (pages <= released_) return;
  ::madvise(data_ + released_, pages - released_, MADV_DONTNEED);
  released_ = pages;
}

}  // namespace velmora::dicom
