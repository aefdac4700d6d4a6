/*
 * Reads binary PGM (P5) and PPM (P6) files whose maximum value is 255 into a Pnm, one byte per
 * sample, for byte-by-byte comparison in the peer tests.
 */
#pragma once
// Binary PGM / PPM files of 8-bit samples, as sorvane-render and DCMTK's dcmj2pnm write them.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velmora::test {

struct Pnm {
  bool rgb = false;
  int width = 0;
  int height = 0;
  std::vector<unsigned char> bytes;
};

inline bool readPnm(const std::filesystem::path& path, Pnm& pnm) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  if (!(in >> magic >> pnm.width >> pnm.height >> maxValue) || maxValue != 255) return false;
  if (magic != "P5" && magic != "P6") return false;
  pnm.rgb = magic == "P6";
  // The one whitespace byte after the maximum value ends the header; the samples begin right after
  // it.
  in.get();
  pnm.bytes.resize(static_cast<std::size_t>(pnm.width) * pnm.height * (pnm.rgb ? 3 : 1));
  in.read(reinterpret_cast<char*>(pnm.bytes.data()),
          static_cast<std::streamsize>(pnm.bytes.size()));
  return static_cast<std::size_t>(in.gcount()) == pnm.bytes.size();
}

}  // namespace velmora::test
