#pragma once
// The still's files: "temp.bmp" (24-bit BMP) and the JPEG cut from it (libjpeg-turbo).

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/crop_rect.h"
#include "core/frame.h"

namespace velmora::video {

class ImageFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// 24-bit bottom-up BMP bytes of the frame.
std::vector<uint8_t> encodeBmp(const Frame& frame);
// The same into `out`, whose buffer is reused.
void encodeBmpInto(const Frame& frame, std::vector<uint8_t>& out);
// Reads uncompressed 24- and 32-bit BMP (bottom-up or top-down); throws ImageFileError.
Frame decodeBmp(const std::vector<uint8_t>& bytes);
// The same into `out`, whose buffer is reused.
void decodeBmpInto(std::span<const uint8_t> bytes, Frame& out);
// The rectangle of the BMP's picture into `out`, as cropFrame cuts it from the decoded picture,
// without decoding the rest.
void cutBmpInto(std::span<const uint8_t> bytes, const CropRect& rect, Frame& out);

// Baseline JPEG with the encoder's default settings (quality 75, 4:2:0).
std::vector<uint8_t> encodeJpeg(const Frame& frame, int quality = 75);
// Into a frame of the same byte order.
Frame decodeJpeg(const std::vector<uint8_t>& bytes);

// Whole files; writes are atomic. Throw ImageFileError with the path in the message.
void writeBmpFile(const std::string& path, const Frame& frame);
Frame readBmpFile(const std::string& path);
void writeJpegFile(const std::string& path, const Frame& frame);

// The buffers of the still path (temp.bmp read back, the cut, its JPEG), kept from one still to
// the next: a still then allocates nothing, so nothing is zero-filled, faulted in and given back
// to the system again for every still.
class StillBuffers {
 public:
  // The rectangle cut out of BMP bytes (cutBmpInto), or out of the BMP file, which is sized once
  // and read in one go; valid until the next cut.
  const Frame& cutBmp(std::span<const uint8_t> bmp, const CropRect& rect);
  const Frame& cutBmpFile(const std::string& path, const CropRect& rect);
  // The cut of `frame`; valid until the next cut.
  const Frame& crop(const Frame& frame, const CropRect& rect);
  // JPEG of `frame` (as encodeJpeg); valid until the next encoding.
  std::span<const uint8_t> encodeJpeg(const Frame& frame, int quality = 75);
  // `frame` as the JPEG file `path` (written atomically).
  void writeJpegFile(const std::string& path, const Frame& frame);
  // temp.bmp cut to `rect` into the JPEG file `path`.
  void cropBmpToJpegFile(const std::string& bmpPath, const CropRect& rect, const std::string& path);

 private:
  std::vector<uint8_t> file_, jpeg_;
  Frame cut_;
};

}  // namespace velmora::video
