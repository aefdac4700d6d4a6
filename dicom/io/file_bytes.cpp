/*
 * Opens regular files without waiting on special files and reads them whole into memory.
 * RegularFile owns a descriptor and the size fstat reported at open. FileBuffer::Read opens one
 * and picks its storage by that size: an anonymous private mapping from 16 MiB up, a heap array
 * below. It then fills the storage with readAll, and the buffer's size is what was actually read.
 * releaseBefore lets a parser return consumed pages of a mapping; heap buffers ignore it.
 */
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
    // Ends at end of file and returns the count so far; only a real read error gives nullopt.
    if (n == 0) break;  // the file shrank while it was read
    done += static_cast<size_t>(n);
  }
  return done;
}

size_t pageSize() {
  // Queried once, on the first call, and kept for all later calls.
  static const size_t size = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

RegularFile RegularFile::Open(const std::string& path, std::string* message) {
  auto refuse = [&](const char* why) {
    if (message) *message = why;
    // A refused open gives descriptor -1 and size 0, so ok() is false.
    return RegularFile(-1, 0);
  };
  // Without O_NONBLOCK, opening a named pipe waits for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  // ENXIO gets the not-a-regular-file text; any other open error gets the cannot-open text.
  if (fd < 0) return refuse(errno == ENXIO ? kNotARegularFileMessage : kCannotOpenFileMessage);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return refuse(kNotARegularFileMessage);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return RegularFile(fd, static_cast<size_t>(info.st_size));
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

// After this the destructor no longer closes the descriptor.
int RegularFile::release() { return std::exchange(fd_, -1); }

std::optional<FileBuffer> FileBuffer::Read(const std::string& path, std::string* message) {
  const RegularFile fd = RegularFile::Open(path, message);
  if (!fd.ok()) return std::nullopt;
  const std::optional<size_t> size = fd.size();
  FileBuffer buffer(nullptr, 0, 0);
  if (*size >= kMappedFrom) {
    // The mapping has no file behind it; it is writable so that read() can fill it, and its pages
    // can later be discarded one by one.
    void* map = ::mmap(nullptr, *size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
      if (message) *message = "Exception: out of memory.";
      return std::nullopt;
    }
    buffer.data_ = static_cast<uint8_t*>(map);
    buffer.mapped_ = *size;
  } else {
    // The bytes are left uninitialised because readAll overwrites them.
    buffer.heap_ = std::make_unique_for_overwrite<uint8_t[]>(*size);
    buffer.data_ = buffer.heap_.get();
  }
  const auto got = readAll(fd.fd(), buffer.data_, *size);
  if (!got) {
    if (message) *message = "Exception: cannot read the file.";
    return std::nullopt;
  }
  // A file that shrank after open gives a smaller size than was allocated.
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
    // The object's own storage is freed before it takes the other's.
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
  // munmap uses the full mapped length, including pages already discarded.
  if (mapped_ > 0) ::munmap(data_, mapped_);
  heap_.reset();
  data_ = nullptr;
  mapped_ = 0;
}

void FileBuffer::releaseBefore(size_t end) {
  if (mapped_ == 0) return;  // heap memory stays with the allocator
  // Rounds down to whole pages. With 4096-byte pages, end 10000 gives 8192; if nothing was
  // released yet, 8192 bytes are discarded. A later call with end 9000 does nothing.
  const size_t pages = std::min(end, size_) / pageSize() * pageSize();
  if (pages <= released_) return;
  ::madvise(data_ + released_, pages - released_, MADV_DONTNEED);
  released_ = pages;
}

}  // namespace velmora::dicom
