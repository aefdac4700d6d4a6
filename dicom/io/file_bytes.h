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
class FileBuffer {
 public:
  // The file's bytes, or nullopt when it cannot be opened or read.
  static std::optional<FileBuffer> Read(const std::string& path);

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

  FileBuffer(uint8_t* data, size_t size, size_t mapped) : data_(data), size_(size), mapped_(mapped) {}
  void free();

  std::unique_ptr<uint8_t[]> heap_;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;
  size_t released_ = 0;
};

}  // namespace velmora::dicom
