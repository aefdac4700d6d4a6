/*
 * Turns the current frame into export bytes: a bitmap rendered through the view look, a bitmap of
 * stored 8-bit values, a BMP, an 8-bit or 12-bit JPEG, or the raw frame buffer, and writes the
 * file through writeFileAtomic. storedFrameBitmap and jpegOfStoredFrame decide per frame whether
 * the stored bytes can be written directly (exportedBytes) or must go through renderedFrameBitmap
 * with the overlay cleared by storedLook. viewBitmapFromRgb32 brings the widget's RGB32 picture
 * back to palette indices or B, G, R, caching the nearest index per colour. saveImageAs picks the
 * route by format and turns every failure, out-of-memory included, into -1.
 */
#include "viewer/core/image_export.h"

#include <algorithm>
#include <limits>
#include <new>
#include <unordered_map>

#include "dicom/codec/jpeg_codec.h"
#include "platform/core/atomic_file.h"
#include "viewer/core/bmp_file.h"
#include "viewer/core/gray_window.h"
#include "viewer/core/overlay_planes.h"

namespace velmora::viewer {

namespace {

// Invalid frames and frames flagged planar are refused by every function here that takes a
// FrameView.
bool exportable(const FrameView& frame) { return frame.valid() && !frame.planar; }

// 8-bit frames are exported as stored unless the picture shown is not their bytes: signed bytes
// (no stored byte to export), palette colours and grey values through a Modality LUT, a VOI LUT
// or a VOI function go through the window like 16-bit samples.
bool exportedAsRendered(const FrameView& frame, const ViewLook& look) {
  // Palette colours force the rendered route before the sample count is looked at, so 3-sample
  // frames with colours render too.
  if (look.colours) return true;
  // Colour frames without palette colours are exported as stored, after exportedBytes turns them
  // into RGB.
  if (frame.samplesPerPixel != 1) return false;
  // For example, unsigned gray bytes with no Modality LUT and a plain window give false, so their
  // bytes are exported unchanged.
  return frame.pixelRepresentation == 1 || look.modalityLut || !look.voi.plainWindow();
}

// The 8-bit frame's samples as an export writes them: gray stored values (MONOCHROME1 reversed,
// so that the file shows what the screen shows), RGB colours (YBR samples turned into RGB).
std::vector<std::uint8_t> exportedBytes(const FrameView& frame, bool monochrome1) {
  // Copies exactly requiredBytes from the frame, so any bytes beyond the frame's size are left
  // out.
  std::vector<std::uint8_t> out(frame.bytes.begin(), frame.bytes.begin() + frame.requiredBytes());
  const std::size_t count = frame.pixelCount();
  if (frame.samplesPerPixel == 3) {
    if (frame.colour == dicom::ColourSamples::Rgb) return out;
    // Non-RGB colour samples are rewritten in place in the copy, 3 bytes per pixel, through rgbAt.
    for (std::size_t i = 0; i < count; ++i) {
      const dicom::Rgb8 c = frame.rgbAt(i);
      out[3 * i] = c.red;
      out[3 * i + 1] = c.green;
      out[3 * i + 2] = c.blue;
    }
    return out;
  }
  const dicom::GraySamples gray = frame.graySamples();
  // When the byte holds more than its stored value, each byte is replaced by the value gray.value
  // takes out of it.
  if (!gray.wholeSample())
    for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(gray.value(b));
  // Reversal comes after value extraction: a stored 0 is written as 255, matching the screen.
  if (monochrome1)
    for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(255 - b);
  return out;
}

// The stored values of a PALETTE COLOR image are its colours; overlays are not stored values.
ViewLook storedLook(const ViewLook& look) {
  ViewLook stored = look;
  // With the overlay empty, renderedFrameBitmap's size check fails and no overlay is painted into
  // a stored-value export.
  stored.overlay = {};
  return stored;
}

// Unpadded top-down rows of the bitmap, 3 samples turned from B, G, R into R, G, B.
std::vector<std::uint8_t> topDownSamples(const ViewImage& bitmap) {
  const int spp = bitmap.samplesPerPixel();
  // Row length without padding; the bitmap's own rows are stride bytes apart and may be longer.
  const std::size_t rowBytes = static_cast<std::size_t>(bitmap.width()) * spp;
  std::vector<std::uint8_t> out(rowBytes * static_cast<std::size_t>(bitmap.height()));
  for (int y = 0; y < bitmap.height(); ++y) {
    const std::uint8_t* src = bitmap.bytes().data() + bitmap.stride() * static_cast<std::size_t>(y);
    std::uint8_t* dst = out.data() + rowBytes * static_cast<std::size_t>(y);
    copyPixelRow(src, dst, rowBytes, spp);
  }
  return out;
}

std::uint32_t squaredDistance(std::uint32_t rgb, const PaletteEntry& e) {
  // The colour is packed 0xRRGGBB; e.g. 0x102030 against an entry (0x10, 0x20, 0x28) gives 0 + 0 +
  // 64 = 64, and the largest sum, 3 × 255², fits easily.
  const int dr = static_cast<int>((rgb >> 16) & 0xFF) - e.red;
  const int dg = static_cast<int>((rgb >> 8) & 0xFF) - e.green;
  const int db = static_cast<int>(rgb & 0xFF) - e.blue;
  return static_cast<std::uint32_t>(dr * dr + dg * dg + db * db);
}

std::uint8_t nearestIndex(std::uint32_t rgb, const Palette& palette) {
  std::uint32_t best = std::numeric_limits<std::uint32_t>::max();
  std::uint8_t index = 0;
  // The loop stops as soon as an exact match (distance 0) is found; the strict comparison keeps
  // the lowest index on ties. An empty palette yields index 0.
  for (std::size_t i = 0; i < palette.size() && best != 0; ++i) {
    const std::uint32_t d = squaredDistance(rgb, palette[i]);
    if (d < best) {
      best = d;
      index = static_cast<std::uint8_t>(i);
    }
  }
  return index;
}

}  // namespace

ViewImage renderedFrameBitmap(const FrameView& frame, const ViewLook& look) {
  ViewImage bitmap;
  if (!exportable(frame)) return bitmap;
  // The sample count comes from the look, so palette colours give a 3-sample bitmap even for a
  // gray frame.
  bitmap.resize(frame.columns, frame.rows, look.pictureSamples(frame));
  GrayRenderArgs args;
  args.source = frame;
  args.regionColumns = frame.columns;
  args.regionRows = frame.rows;
  args.destination = bitmap.plane();
  applyLook(args, look);
  // On a render failure the bitmap is shrunk to 0×0, which jpegOfBitmap reports as false.
  if (!RenderGrayImage(args)) {
    bitmap.resize(0, 0, 1);
    return bitmap;
  }
  // The overlay is painted only when its mask covers every pixel: a 512×512 frame needs at least
  // 262144 mask entries, otherwise no overlay is drawn.
  if (look.overlay.size() >= frame.pixelCount())
    PaintOverlayMask(look.overlay, frame.columns, 0, 0, frame.columns, frame.rows, bitmap.plane(),
                     0, 0);
  return bitmap;
}

ViewImage storedFrameBitmap(const FrameView& frame, const ViewLook& look) {
  // 16-bit frames, and 8-bit frames whose picture is not their bytes, are rendered through the
  // window with the overlay removed.
  if (!exportable(frame) || frame.bitsAllocated == 16 || exportedAsRendered(frame, look))
    return renderedFrameBitmap(frame, storedLook(look));
  ViewImage bitmap;
  bitmap.resize(frame.columns, frame.rows, frame.samplesPerPixel);
  const std::vector<std::uint8_t> samples = exportedBytes(frame, look.monochrome1);
  // E.g. 640 columns of RGB give 1920 bytes per row of exported samples.
  const std::size_t rowBytes = static_cast<std::size_t>(frame.columns) * frame.samplesPerPixel;
  for (int y = 0; y < frame.rows; ++y) {
    const std::uint8_t* src = samples.data() + rowBytes * static_cast<std::size_t>(y);
    std::uint8_t* dst = bitmap.bytes().data() + bitmap.stride() * static_cast<std::size_t>(y);
    // Copies each unpadded row into the bitmap's stride-spaced rows with the same row copy
    // topDownSamples uses.
    copyPixelRow(src, dst, rowBytes, frame.samplesPerPixel);
  }
  return bitmap;
}

ViewImage viewBitmapFromRgb32(std::span<const std::uint32_t> pixels, std::size_t stride, int width,
                              int height, int samplesPerPixel, const Palette& palette) {
  ViewImage bitmap;
  // The last row needs only width pixels, not a full stride: width 100, height 3, stride 128 needs
  // 128 × 2 + 100 = 356 pixels.
  if (width <= 0 || height <= 0 || stride < static_cast<std::size_t>(width) ||
      pixels.size() <
          stride * static_cast<std::size_t>(height - 1) + static_cast<std::size_t>(width)) {
    return bitmap;
  }
  bitmap.resize(width, height, samplesPerPixel);
  if (bitmap.empty()) return bitmap;
  // Most pixels repeat a few colours: remember the index found for each.
  std::unordered_map<std::uint32_t, std::uint8_t> found;
  std::uint32_t lastColour = 0;
  // Black starts as the cached colour with its index already found, so a leading black run needs
  // no lookup.
  std::uint8_t lastIndex = nearestIndex(0, palette);
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* src = pixels.data() + stride * static_cast<std::size_t>(y);
    std::uint8_t* dst = bitmap.bytes().data() + bitmap.stride() * static_cast<std::size_t>(y);
    for (int x = 0; x < width; ++x) {
      // Alpha is dropped; only the 24 colour bits decide the output.
      const std::uint32_t rgb = src[x] & 0xFFFFFFu;
      if (samplesPerPixel == 3) {
        // Blue is the low byte, so bytes go out as B, G, R.
        dst[3 * x] = static_cast<std::uint8_t>(rgb & 0xFF);
        dst[3 * x + 1] = static_cast<std::uint8_t>((rgb >> 8) & 0xFF);
        dst[3 * x + 2] = static_cast<std::uint8_t>(rgb >> 16);
        continue;
      }
      // Runs of one colour skip the map; a colour seen before reuses its index, and only a new
      // colour searches the palette.
      if (rgb != lastColour) {
        auto [it, inserted] = found.try_emplace(rgb, 0);
        if (inserted) it->second = nearestIndex(rgb, palette);
        lastColour = rgb;
        lastIndex = it->second;
      }
      dst[x] = lastIndex;
    }
  }
  return bitmap;
}

bool jpegOfBitmap(const ViewImage& bitmap, int quality, std::vector<std::uint8_t>& stream) {
  if (bitmap.empty()) return false;
  const std::vector<std::uint8_t> samples = topDownSamples(bitmap);
  const bool rgb = bitmap.samplesPerPixel() == 3;
  // CompressJpeg8 takes no samples, so the image staged by SetJpegImage8 must be set first.
  dicom::SetJpegImage8(bitmap.width(), bitmap.height(), samples);
  return dicom::CompressJpeg8(stream, quality, true,
                              rgb ? dicom::JpegColourSpace::Rgb : dicom::JpegColourSpace::Grayscale,
                              rgb ? 3 : 1)
      .ok();
}

bool jpegOfStoredFrame(const FrameView& frame, int quality, std::vector<std::uint8_t>& stream,
                       const ViewLook& look) {
  if (!exportable(frame)) return false;
  // Palette colours at any depth, and 8-bit frames whose picture is not their bytes, are encoded
  // from the bitmap storedFrameBitmap renders.
  if (look.colours || (frame.bitsAllocated == 8 && exportedAsRendered(frame, look)))
    return jpegOfBitmap(storedFrameBitmap(frame, look), quality, stream);
  // Plain 8-bit frames skip the bitmap and encode exportedBytes directly, with MONOCHROME1
  // reversed as in storedFrameBitmap.
  if (frame.bitsAllocated == 8) {
    const bool rgb = frame.samplesPerPixel == 3;
    const std::vector<std::uint8_t> samples = exportedBytes(frame, look.monochrome1);
    dicom::SetJpegImage8(frame.columns, frame.rows, samples);
    return dicom::CompressJpeg8(
               stream, quality, true,
               rgb ? dicom::JpegColourSpace::Rgb : dicom::JpegColourSpace::Grayscale, rgb ? 3 : 1)
        .ok();
  }
  // A value outside 12 bits would be cut by the encoder: refuse instead of writing a
  // different picture.
  const dicom::GraySamples gray = frame.graySamples();
  // Same size as the frame: two little-endian bytes per 16-bit sample, rewritten pairwise.
  std::vector<std::uint8_t> values(frame.requiredBytes());
  for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
    const std::int32_t value = gray.value(loadLittle16(frame.bytes.data() + i));
    // Negative values and values above 4095 abort the export; 4095 itself is written as 0xFF,
    // 0x0F.
    if (value < 0 || value > kMaxJpeg12Sample) return false;
    values[i] = static_cast<std::uint8_t>(value);
    values[i + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  dicom::SetJpegImage12(frame.columns, frame.rows, values, 12);
  return dicom::CompressJpeg12(stream, quality, true).ok();
}

bool writeFileAtomic(const std::string& path, std::span<const std::uint8_t> bytes) {
  if (path.empty()) return false;
  platform::AtomicFileWriter writer;
  // Each step runs only after the previous one succeeded; commit comes last.
  return writer.open(path) && writer.write(bytes) && writer.commit();
}

std::int32_t saveImageAs(const FrameView& frame, const ViewLook& look, const std::string& FileName,
                         std::int32_t FormatType, std::int32_t JpegQt) {
  if (!exportable(frame)) return -1;
  // Only out-of-memory is caught; other exceptions reach the caller.
  try {
    std::vector<std::uint8_t> bytes;
    switch (FormatType) {
      case kBmpFormat: {
        ViewImage bitmap = storedFrameBitmap(frame, look);
        // The BMP always gets the gray palette; an encoder that returns no bytes counts as a
        // failure.
        bytes = EncodeBmp(bitmap.plane(), grayPalette());
        if (bytes.empty()) return -1;
        break;
      }
      case kJpegFormat:
        if (!jpegOfStoredFrame(frame, JpegQt, bytes, look)) return -1;
        break;
      case kRawFrameFormat:
        // The frame buffer exactly as held (interleaved, 16-bit samples little endian, no header),
        // requiredBytes long.
        return writeFileAtomic(FileName, frame.bytes.first(frame.requiredBytes())) ? 0 : -1;
      default:
        // Unknown formats return -1 before any file is touched.
        return -1;
    }
    return writeFileAtomic(FileName, bytes) ? 0 : -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

}  // namespace velmora::viewer
