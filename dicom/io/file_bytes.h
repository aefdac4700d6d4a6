#pragma once
// Reading a whole file into memory for the parser.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace velmora::dicom {

// A file read whole into memory. A large file gets its own anonymous mapping, so that the part
// already consumed can be handed back to the system while it is cut into frames; a small one
// lives on the heap, where the allocator reuses its pages from one load to the next.
// A regular file opened for reading. A named pipe, a directory or a device is refused at once,
// never waited on.
class RegularFile {
 public:
  // Not ok() when the path cannot be opened or is no regular file; `message` then says which.
  static RegularFile Open(const std::string& path, std::string* message = nullptr);

  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&&) = delete;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  size_t size() const { return size_; }
  // Hands the descriptor to the caller, who closes it.
  int release();

 private:
  RegularFile(int fd, size_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  size_t size_ = 0;
};

inline constexpr const char* kNotARegularFileMessage = "Exception: not a regular file.";
inline constexpr const char* kCannotOpenFileMessage = "Exception: cannot open the file.";

class FileBuffer {
 public:
  // The file's bytes, or nullopt when it cannot be opened or read (then `message` says why).
  static std::optional<FileBuffer> Read(const std::string& path, std::string* message = nullptr);

  FileBuffer(FileBuffer&& other) noexcept;
  FileBuffer& operator=(FileBuffer&& other) noexcept;
  FileBuffer(const FileBuffer&) = delete;
  FileBuffer& operator=(const FileBuffer&) = delete;
  ~FileBuffer();

  std::span<const uint8_t> bytes() const { return {data_, size_}; }
  // Returns the whole pages before `end` to the system; they must not be read again.
  void releaseBefore(size_t end);

 private:
  static constexpr size_t kMappedFrom = size_t{16} << 20;

  FileBuffer(uint8_t* data, size_t size, size_t mapped)
      : data_(data), size_(size), mapped_(mapped) {}
  void free();

  std::unique_ptr<uint8_t[]> heap_;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;
  size_t released_ = 0;
};

}  // namespace velmora::dicom
