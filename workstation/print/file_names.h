#pragma once
// File names made from outside text (a patient name): never a path, never hidden, never empty.

#include <optional>
#include <string>
#include <string_view>

namespace velmora::workstation::print {

// `name` as one file name: path separators, characters Windows forbids and control characters
// become '_', leading and trailing blanks and dots go, long names are cut on a character
// boundary. `fallback` when nothing is left.
std::string safeFileName(std::string_view name, std::string_view fallback = "report");

// folder + "/" + safeFileName(name) + extension, or nullopt when the result would not lie
// directly inside `folder`.
std::optional<std::string> fileInFolder(const std::string& folder, std::string_view name,
                                        std::string_view extension);

}  // namespace velmora::workstation::print
