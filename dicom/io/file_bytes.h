#pragma once
// Reads a whole file into memory for the parser.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::dicom {

// The file's bytes, or nullopt when it cannot be opened or read.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path);

}  // namespace velmora::dicom
