#pragma once
// Whole-file reads and crash-safe writes: a write goes to a temporary file in the same folder,
// is flushed, then renamed over the target, so readers see the old or the new file, never half.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::platform {

// The file's bytes, or nullopt when it does not exist (nor its folder). Other failures throw std::system_error.
std::optional<std::string> readFileIfExists(const std::filesystem::path& path);

// Replaces `path` with `data` atomically; keeps the permissions of an existing file.
// Throws std::system_error (the target untouched) when the folder cannot be written.
void writeFileAtomically(const std::filesystem::path& path, std::string_view data);

}  // namespace velmora::platform
