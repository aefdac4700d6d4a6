/*
 * Loads a JPEG file as a single-frame plain image. The scanned frame header picks 8-bit grey,
 * 8-bit RGB or 12-bit grey, and the image fields are set from it. A zeroed frame is sized from
 * those fields and filled by the matching decoder.
 */
#include <new>

#include "dicom/codec/jpeg_codec.h"
#include "dicom/io/file_bytes.h"
#include "viewer/core/frame_loader.h"
#include "viewer/core/gray_window.h"
#include "viewer/core/image_loaders.h"
#include "viewer/core/jpeg_frame.h"
#include "viewer/core/plain_image.h"

namespace velmora::viewer {

LoadOutcome loadJpegFile(ImageState& image, const std::string& path) {
  std::optional<dicom::FileBuffer> file = dicom::FileBuffer::Read(path);
  if (!file) return failedLoad(image, "Cannot read the file.");
  const std::span<const std::uint8_t> bytes = file->bytes();
  // The frame header gives the size and precision without the 8-bit library's precision error.
  std::optional<JpegFrameInfo> info = ScanJpegFrameHeader(bytes);
  if (!info) return failedLoad(image, "Unreadable JPEG file.");
  // For 8-bit streams the library's own header replaces the scanned width, height and component
  // count.
  if (info->precision == 8) {
    dicom::JpegHeader header;
    if (!dicom::ReadJpegHeader(bytes, header).ok()) {
      return failedLoad(image, "Unreadable JPEG file.");
    }
    info->width = header.width;
    info->height = header.height;
    info->components = header.components;
  }
  const bool gray8 = info->precision == 8 && info->components == 1;
  const bool rgb8 = info->precision == 8 && info->components == 3;
  const bool gray12 = info->precision == 12 && info->components == 1;
  if (!gray8 && !rgb8 && !gray12) return failedLoad(image, "Unsupported JPEG file.");
  // Rows and Columns are 16-bit fields, so larger sizes would be cut short by the casts below.
  if (info->width <= 0 || info->height <= 0 || info->width > 65535 || info->height > 65535) {
    return failedLoad(image, "Unsupported JPEG file.");
  }

  ImageFields& f = image.Fields;
  image.ImageKind = kJpegFileImage;
  setPlainImage(f);
  f.Rows = static_cast<std::uint16_t>(info->height);
  f.Columns = static_cast<std::uint16_t>(info->width);
  f.SamplesPerPixel = rgb8 ? 3 : 1;
  f.Photometric = rgb8 ? u"RGB" : u"MONOCHROME2";
  f.BitsAllocated = gray12 ? 16 : 8;
  f.BitsStored = gray12 ? 12 : 8;
  f.HighBit = f.BitsStored - 1;
  // Only 8-bit images get the byte window. A 12-bit image keeps the window setPlainImage gave it
  // and gets its pixel range from ComputePixelMinMax after decoding.
  if (!gray12) {
    f.WindowWidth = kByteWindow.width;
    f.WindowCenter = kByteWindow.center;
  }
  // The size is checked before allocating, and a failed allocation is reported with the same
  // message instead of being thrown.
  if (f.frameBytes() > kMaxFrameBytes) return failedLoad(image, "Image too large.");
  std::vector<std::uint8_t> frame;
  try {
    frame.assign(static_cast<std::size_t>(f.frameBytes()), 0);
  } catch (const std::bad_alloc&) {
    return failedLoad(image, "Image too large.");
  }
  const bool decoded = gray12 ? dicom::DecodeJpeg12(bytes, frame).ok()
                              : dicom::DecodeJpeg8(bytes, frame,
                                                   rgb8 ? dicom::JpegColourSpace::Rgb
                                                        : dicom::JpegColourSpace::Grayscale)
                                    .ok();
  // The frame is appended whether or not decoding succeeded; the outcome carries 0 or -1 and, on
  // failure, a message.
  appendOnlyFrame(image, std::move(frame));
  if (gray12) ComputePixelMinMax(image);
  // A frame the decoder could not fill is still shown.
  LoadOutcome outcome = loadedImage(decoded ? 0 : -1);
  if (!decoded) outcome.message = "The JPEG file could not be decoded completely.";
  return outcome;
}

}  // namespace velmora::viewer
