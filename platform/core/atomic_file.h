#pragma once
// Whole-file reads and crash-safe writes: a write goes to a temporary file in the same folder,
// is flushed to disk, then renamed over the target, so readers see the old or the new file,
// never half of one, even after a crash. The temporary file has no name until commit() where
// the file system allows it (a new file then takes the target's name at once, without a rename);
// named ones (they carry the machine's name and the process id) that a killed process of this
// machine left are removed by the next open() beside them; another machine's are left alone.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace velmora::platform {

// Streams a file in place of `target`: open, write as often as needed, commit. Until commit()
// succeeds the target is untouched; a failure or a writer dropped without commit() removes the
// temporary file. The new file keeps the permissions of the file it replaces. A target the
// system does not let this process write (read-only, another user's; access control lists
// count) is refused, root included when no write bit is set, though the folder would allow
// replacing it.
// A caller that puts the file in place later (after a database commit, say) stages it under a
// name of its own and calls stage() instead of commit(); commitStaged() then renames it.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter();

  // Creates the temporary file beside `target`. False (with `error()`) when it cannot, or when
  // the target may not be written ("cannot write /a/b: Permission denied").
  bool open(const std::filesystem::path& target);
  // The same under the chosen name `stagedName` in the target's folder, which must not exist.
  bool open(const std::filesystem::path& target, const std::string& stagedName);
  bool write(std::span<const uint8_t> bytes);
  // Writes the parts in order, gathered into as few system calls as possible.
  bool write(std::span<const std::span<const uint8_t>> parts);
  // Writes over bytes already written, `offset` from the start (the file does not grow).
  bool writeAt(uint64_t offset, std::span<const uint8_t> bytes);
  // Flushes the temporary file to disk and renames it over the target.
  bool commit();
  // Flushes the temporary file to disk and leaves it where it is, no longer the writer's to
  // remove.
  bool stage();

  // What failed and why ("cannot replace /a/b: Permission denied"); empty while all went well.
  std::string error() const;
  std::error_code errorCode() const { return errorCode_; }

 private:
  bool fail(std::string what);
  void discard();
  void flushBehind();
  std::string nextTempName() const;
  bool linkUnnamed();
  // Links the unnamed file under `name`; 0, or -1 with errno.
  int linkAs(const std::string& name) const;

  friend void writeFileAtomically(const std::filesystem::path& path, std::string_view data);

  std::filesystem::path target_;
  std::filesystem::path folder_;
  std::string tempStem_;  // ".<target name>." before "<host>.<pid>.<n>"
  std::string tempPath_;  // the temporary file's name; empty while it has none
  int fd_ = -1;
  size_t written_ = 0;     // bytes written to the temporary file
  size_t handedOver_ = 0;  // of them, handed to the disk by flushBehind
  std::string failed_;
  std::error_code errorCode_;
};

// Renames a staged file over its target; false (errno set) when it cannot.
bool commitStaged(const std::filesystem::path& staged, const std::filesystem::path& target);

// Makes a folder's entries (new, renamed and removed files) durable; false when it cannot.
bool syncFolder(const std::filesystem::path& folder);

// The file's bytes, or nullopt when it does not exist (nor its folder). Other failures throw
// std::system_error.
std::optional<std::string> readFileIfExists(const std::filesystem::path& path);

// Replaces `path` with `data` atomically; keeps the permissions of an existing file.
// Throws std::system_error (the target untouched) when the folder cannot be written.
void writeFileAtomically(const std::filesystem::path& path, std::string_view data);

}  // namespace velmora::platform
