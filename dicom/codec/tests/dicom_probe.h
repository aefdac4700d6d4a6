#pragma once
// Just enough DICOM for the peer checks: reads the top level of an explicit VR little-endian
// Part 10 file (its pixel data native or as fragments) and writes small files around a frame.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::dicom::test {

using Bytes = std::vector<uint8_t>;

struct ProbedFile {
  std::string transferSyntax;
  std::map<uint32_t, Bytes> values;  // top-level elements other than the pixel data
  bool encapsulated = false;
  Bytes pixels;                  // native pixel data
  std::vector<Bytes> fragments;  // encapsulated: offset table first
  uint16_t us(uint32_t tag, uint16_t fallback = 0) const;
  std::string text(uint32_t tag) const;  // trailing blanks and NULs cut
};

// nullopt when the file is not explicit VR little endian or is malformed.
std::optional<ProbedFile> probeDicom(const Bytes& file);

struct FrameDescription {
  int rows = 0;
  int columns = 0;
  int samplesPerPixel = 1;
  int bitsAllocated = 8;
  int bitsStored = 8;
  int pixelRepresentation = 0;
  std::string photometric = "MONOCHROME2";
};

// A secondary capture file with native pixel data (explicit VR little endian).
Bytes nativeFile(const FrameDescription& frame, const Bytes& pixels);
// The same with encapsulated pixel data: an empty offset table, then one fragment per frame.
Bytes encapsulatedFile(const FrameDescription& frame, const std::string& transferSyntax,
                       const std::vector<Bytes>& fragments);

Bytes readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const Bytes& bytes);

}  // namespace velmora::dicom::test
