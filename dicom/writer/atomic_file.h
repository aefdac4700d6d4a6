#pragma once
// Writes a file atomically: the bytes go to a temporary file in the target's folder, which
// replaces the target only when everything was written. A failure leaves the old file as it was.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace velmora::dicom {

class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  // Removes the temporary file unless commit() succeeded.
  ~AtomicFileWriter();

  // Creates the temporary file beside `target`. False (with `error()`) when it cannot.
  bool open(const std::filesystem::path& target);
  bool write(std::span<const uint8_t> bytes);
  // Writes the parts in order, gathered into as few system calls as possible.
  bool write(std::span<const std::span<const uint8_t>> parts);
  // Closes the temporary file and renames it over the target.
  bool commit();

  const std::string& error() const { return error_; }

 private:
  bool fail(const std::string& what);
  void discard();

  std::filesystem::path target_;
  std::string tempPath_;
  int fd_ = -1;
  std::string error_;
};

}  // namespace velmora::dicom
