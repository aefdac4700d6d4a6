#pragma once
// Pictures the control writes for its host: the current frame rendered through the window or
// as its stored values, as a BMP file, an 8-bit or 12-bit JPEG or the frame's raw bytes, and
// the view as the user sees it once the widget has drawn it (an RGB32 picture brought back to
// the image's format). Every file is written atomically: a failure leaves the old file intact.
//
// What the control calls when:
// - SaveAsBmp / SaveAsJpeg with IsMem: renderedFrameBitmap, then EncodeBmp (gray palette) or
//   jpegOfBitmap, then writeFileAtomic. Without IsMem: the widget's view picture with the
//   shapes drawn in, through viewBitmapFromRgb32, then the same.
// - SaveImageAs: saveImageAs. GetPicture: storedFrameBitmap and EncodeBmp.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "viewer/core/dib.h"
#include "viewer/core/frame_pixels.h"
#include "viewer/core/palette.h"
#include "viewer/core/view_render.h"

namespace velmora::viewer {

enum ImageFileFormat : std::int32_t { kBmpFormat = 1, kJpegFormat = 2, kRawFrameFormat = 10 };

// Largest sample a 12-bit JPEG holds.
inline constexpr int kMaxJpeg12Sample = 4095;

// The frame at its own size through the window (every bit depth, pseudo-colour limits and
// MONOCHROME1 inversion as rendered): 1 sample (palette indices) for gray, B, G, R for RGB.
// Empty for an invalid frame.
ViewImage renderedFrameBitmap(const FrameView& frame, const ViewLook& look);
// 16-bit frames as renderedFrameBitmap; 8-bit frames hold their stored values (no window), except
// where the picture is not the bytes (signed bytes, palette colours, a Modality LUT, a VOI LUT or
// function): those as renderedFrameBitmap.
ViewImage storedFrameBitmap(const FrameView& frame, const ViewLook& look);

// The view picture the widget drew (0xAARRGGBB pixels, `stride` pixels per row) in the
// image's format: 1 sample gives each pixel the palette index of the nearest colour (squared
// distance, the lowest index on a tie; no dithering), 3 samples B, G, R. Empty when the
// picture is empty or the buffer too short.
ViewImage viewBitmapFromRgb32(std::span<const std::uint32_t> pixels, std::size_t stride, int width,
                              int height, int samplesPerPixel, const Palette& palette);

// A baseline JPEG of the bitmap's rows (1 sample: one gray component; 3: RGB), quality as
// given. False when the bitmap is empty or the encoder fails.
bool jpegOfBitmap(const ViewImage& bitmap, int quality, std::vector<std::uint8_t>& stream);
// A baseline JPEG of the stored values: 8 bits gray or RGB through the 8-bit encoder; 16 bits
// one 12-bit component, refused unless every value lies in 0..4095. 8-bit frames whose picture
// is not their bytes (see storedFrameBitmap) and palette colours are written as rendered through
// `look`.
bool jpegOfStoredFrame(const FrameView& frame, int quality, std::vector<std::uint8_t>& stream,
                       const ViewLook& look);

// Temporary file beside `path`, then rename. False, leaving any old file, when it fails.
bool writeFileAtomic(const std::string& path, std::span<const std::uint8_t> bytes);

// SaveImageAs: 0 written, -1 for another format, an invalid frame or a failure.
std::int32_t saveImageAs(const FrameView& frame, const ViewLook& look, const std::string& FileName,
                         std::int32_t FormatType, std::int32_t JpegQt);

}  // namespace velmora::viewer
