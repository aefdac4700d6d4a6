#pragma once
// The still's files: "temp.bmp" (24-bit BMP) and the JPEG cut from it (libjpeg-turbo).

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/frame.h"

namespace velmora::video {

class ImageFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// 24-bit bottom-up BMP bytes of the frame.
std::vector<uint8_t> encodeBmp(const Frame& frame);
// Reads uncompressed 24- and 32-bit BMP (bottom-up or top-down); throws ImageFileError.
Frame decodeBmp(const std::vector<uint8_t>& bytes);

// Baseline JPEG with the encoder's default settings (quality 75, 4:2:0).
std::vector<uint8_t> encodeJpeg(const Frame& frame, int quality = 75);
// Into a frame of the same byte order.
Frame decodeJpeg(const std::vector<uint8_t>& bytes);

// Whole files; writes are atomic. Throw ImageFileError with the path in the message.
void writeBmpFile(const std::string& path, const Frame& frame);
Frame readBmpFile(const std::string& path);
void writeJpegFile(const std::string& path, const Frame& frame);

}  // namespace velmora::video
