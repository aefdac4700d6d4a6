/*
 * Handles the image side of loading and of frame changes. LoadImageFile resets the image,
 * dispatches on the sniffed file kind and turns exceptions into a failed load. SelectFrame decodes
 * missing encapsulated frames up to the one asked for before showing it. SetupImageWindow picks
 * the first window from the file, a Modality LUT or the pixel range. PlanarToInterleaved reorders
 * RGB between plane order and pixel order.
 */
#include "viewer/core/frame_loader.h"

#include <algorithm>
#include <cmath>

#include "dicom/core/transfer_syntax.h"
#include "viewer/core/dib.h"
#include "viewer/core/gray_window.h"

namespace velmora::viewer {

int SelectFrame(ImageState& image, int n, DecodeProgress* progress) {
  const ImageFields& f = image.Fields;
  if (f.NumberOfFrames <= 1 || n <= 0 || n > f.NumberOfFrames) return -1;
  const int code = image.Core.TransferSyntax;
  try {
    // A frame that fails leaves the current frame as it was.
    if (dicom::IsEncapsulatedTransferSyntax(code) && image.frameCount() < n &&
        !decodeMissingFrames(image, n, progress)) {
      return -1;
    }
  } catch (const std::exception&) {
    return -1;
  }
  if (n > image.frameCount()) {
    // Native frames the file did not hold, or a syntax without frames: only the number moves.
    if (dicom::IsNativeTransferSyntax(code) || dicom::IsEncapsulatedTransferSyntax(code)) return -1;
    image.CurrentFrame = n;
    return 0;
  }
  // Frames count from 1, list entries from 0.
  showEntry(image, n - 1);
  return 0;
}

void ComputePixelMinMax(ImageState& image) {
  if (image.ImageKind == kNoImage) return;
  const FrameView frame = image.currentFrame();
  // An invalid frame leaves SmallestPixel and LargestPixel as they were.
  if (!frame.valid()) return;
  const PixelRange range = computePixelMinMax(frame, image.Fields.PixelPaddingValue);
  image.Fields.SmallestPixel = range.smallest;
  image.Fields.LargestPixel = range.largest;
}

void GetMinMax(ImageState& image, std::int32_t& Min, std::int32_t& Max, bool& IsSigned) {
  ComputePixelMinMax(image);
  Min = image.Fields.SmallestPixel;
  Max = image.Fields.LargestPixel;
  IsSigned = image.Fields.PixelRepresentation == 1;
}

namespace {

// The window a load shows first (defaultWindow), where the file says more than its pixels:
// signed 8-bit values take the file's window, or one over the signed byte range; values of a
// Modality LUT are windowed in the table's output, over its outputs for the pixel range.
GrayWindow imageDefaultWindow(const ImageState& image) {
  const ImageFields& f = image.Fields;
  const GrayWindow file{f.WindowWidth, f.WindowCenter};
  const bool fromFile = f.WindowWidth != 0.0 || f.WindowCenter != 0.0;
  // Colour images always get the byte window, whatever the file says.
  if (f.SamplesPerPixel != 1) return kByteWindow;
  if (const auto& lut = image.Values.lut; lut && (f.BitsAllocated == 8 || f.BitsAllocated == 16)) {
    if (fromFile) return file;
    const TableOutputs outputs = TableOutputRange(*lut, f.SmallestPixel, f.LargestPixel);
    // Table outputs of -1000..3000 give width 4000 and center 1000.
    const double width = static_cast<double>(outputs.highest) - outputs.lowest;
    return {width, outputs.lowest + width / 2.0};
  }
  const FrameView frame = image.currentFrame();
  if (f.BitsAllocated == 8 && frame.valid() && frame.graySamples().isSigned()) {
    if (fromFile) {
      // The file's window is brought back to stored units: slope 2, intercept 10, width 200 and
      // center 40 give width 100 and center 15. A slope of 0 gives a non-finite result, so the
      // byte window is used.
      const GrayWindow stored{f.WindowWidth / f.RescaleSlope,
                              (f.WindowCenter - f.RescaleIntercept) / f.RescaleSlope};
      if (std::isfinite(stored.width) && std::isfinite(stored.center)) return stored;
    }
    // The byte window moved down to the signed bytes: -128 where the unsigned one has 0.
    return {kByteWindow.width, kByteWindow.center - 128.0};
  }
  return defaultWindow(file, f.BitsAllocated, f.SamplesPerPixel, f.RescaleIntercept, f.RescaleSlope,
                       {f.SmallestPixel, f.LargestPixel});
}

}  // namespace

int SetupImageWindow(ImageState& image) {
  ImageFields& f = image.Fields;
  // Checked before any field is written, so a failure changes nothing.
  if (f.Rows == 0 || f.Columns == 0) return -1;
  const GrayWindow window = imageDefaultWindow(image);
  if (f.SamplesPerPixel == 1) {
    f.WindowWidth = window.width;
    f.WindowCenter = window.center;
    return 1;
  }
  // Three samples take the byte window directly, not the computed one.
  if (f.SamplesPerPixel == 3) {
    f.WindowWidth = kByteWindow.width;
    f.WindowCenter = kByteWindow.center;
    return 2;
  }
  return -1;
}

bool PlanarToInterleaved(bool toInterleaved, bool toPlanar, int columns, int rows,
                         std::span<const std::uint8_t> src, std::span<std::uint8_t> dst,
                         bool padSrc, bool padDst) {
  // Equal flags or an empty size mean there is nothing to convert, and this counts as success.
  if (toInterleaved == toPlanar || columns <= 0 || rows <= 0) return true;
  const std::size_t plane = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
  // With padding on either side, the interleaved stride is the 24-bit DIB row stride (5 columns:
  // 15 bytes padded to 16); planes are never padded.
  const std::size_t stride =
      (padSrc || padDst) ? DibRowStride(columns, 24) : 3 * static_cast<std::size_t>(columns);
  const std::size_t interleavedSize = stride * static_cast<std::size_t>(rows);
  const std::span<const std::uint8_t> planarSide =
      toInterleaved ? src : std::span<const std::uint8_t>(dst);
  const std::span<const std::uint8_t> interleavedSide =
      toInterleaved ? std::span<const std::uint8_t>(dst) : src;
  // Both sides are measured before anything is written, so a short buffer leaves dst untouched.
  if (planarSide.size() < 3 * plane || interleavedSide.size() < interleavedSize) return false;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const std::size_t p = static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) +
                            static_cast<std::size_t>(x);
      const std::size_t i = static_cast<std::size_t>(y) * stride + 3 * static_cast<std::size_t>(x);
      for (std::size_t c = 0; c < 3; ++c) {
        if (toInterleaved) {
          // For a 4×2 image, pixel (1,1) is p = 5, its G plane byte is at 8 + 5 = 13, and with a
          // stride of 12 its interleaved G byte is at 12 + 3 + 1 = 16.
          dst[i + c] = src[c * plane + p];
        } else {
          dst[c * plane + p] = src[i + c];
        }
      }
    }
  }
  return true;
}

LoadOutcome LoadImageFile(ImageState& image, const std::string& path, DecodeProgress* progress) {
  // Reset comes first, so a failed load keeps nothing of the previous image.
  ResetImage(image);
  try {
    switch (DetectFileKind(path)) {
      case kBmpFileKind:
        return loadBmpFile(image, path);
      case kJpegFileKind:
        return loadJpegFile(image, path);
      case kDicomFileKind:
        return loadDicomFile(image, path, progress);
      // Only kUnreadableFile can reach here, since DetectFileKind otherwise returns 0, 1 or 2.
      default:
        return failedLoad(image, "Cannot open the file.");
    }
  } catch (const std::exception& e) {
    // An exception from any loader becomes a failed load carrying its message.
    return failedLoad(image, e.what());
  }
}

}  // namespace velmora::viewer
