/*
 * Loads a BMP, from a path or from bytes already in memory, into the image state as one 8-bit
 * frame. The bytes are decoded with ReadBmp, then the image fields are set as a plain 8-bit grey
 * or RGB image and the pixels are appended as the only frame. Any failure goes through failedLoad
 * with a message.
 */
#include "dicom/core/transfer_syntax.h"
#include "dicom/io/file_bytes.h"
#include "viewer/core/bmp_file.h"
#include "viewer/core/gray_window.h"
#include "viewer/core/image_loaders.h"
#include "viewer/core/plain_image.h"

namespace velmora::viewer {

LoadOutcome loadBmpFile(ImageState& image, const std::string& path) {
  std::optional<dicom::FileBuffer> file = dicom::FileBuffer::Read(path);
  // A file that cannot be read fails before any decoding.
  if (!file) return failedLoad(image, "Cannot read the file.");
  return loadBmpBytes(image, file->bytes());
}

LoadOutcome loadBmpBytes(ImageState& image, std::span<const std::uint8_t> bytes) {
  std::string message;
  std::optional<BmpImage> bmp = ReadBmp(bytes, &message);
  if (!bmp) return failedLoad(image, message);
  ImageFields& f = image.Fields;
  image.ImageKind = kBmpImage;
  setPlainImage(f);
  // ReadBmp keeps both sides within 1..65535, so the 16-bit fields hold them without loss.
  f.Rows = static_cast<std::uint16_t>(bmp->height);
  f.Columns = static_cast<std::uint16_t>(bmp->width);
  f.BitsAllocated = 8;
  f.BitsStored = 8;
  f.HighBit = 7;
  f.WindowWidth = kByteWindow.width;
  f.WindowCenter = kByteWindow.center;
  if (bmp->bitsPerPixel == 8) {
    f.SamplesPerPixel = 1;
    f.Photometric = u"MONOCHROME2";
  } else {
    f.SamplesPerPixel = 3;
    f.Photometric = u"RGB";
    f.PlanarConfiguration = 0;
  }
  // The 24-bit rows are already interleaved R, G, B, matching PlanarConfiguration 0. The pixel
  // buffer is moved, not copied.
  appendOnlyFrame(image, std::move(bmp->pixels));
  return loadedImage();
}

}  // namespace velmora::viewer
