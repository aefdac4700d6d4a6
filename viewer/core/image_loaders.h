#pragma once
// The three file paths of LoadFromFile, each up to the display set-up. Each expects a reset
// image and leaves the fields, the frame list and the frame shown, or resets on failure.

#include <span>
#include <string>

#include "viewer/core/image_state.h"

namespace velmora::viewer {

// DICOM: parse, native frames to little endian and interleaved, encapsulated frames decoded
// (progress through `progress`, may be null), pixel range, overlay texts. A decode failure shows
// kCantDecodeAllImages and keeps the data set and the frames decoded so far (shown when there
// is at least one, Res -1).
LoadOutcome loadDicomFile(ImageState& image, const std::string& path, DecodeProgress* progress);
// The DICOM path on a file already in memory (resets the image first).
LoadOutcome LoadDicomBytes(ImageState& image, std::span<const std::uint8_t> bytes,
                           DecodeProgress* progress = nullptr);
// BMP of 8 (gray levels, palette ignored) or 24 bits per pixel.
LoadOutcome loadBmpFile(ImageState& image, const std::string& path);
// The same on a BMP file's bytes in memory (SetPicture's picture). The pixel rows are found
// from the headers (any palette length, bottom-up or top-down); compressed bitmaps are refused.
LoadOutcome loadBmpBytes(ImageState& image, std::span<const std::uint8_t> bytes);
// JFIF JPEG: precision 8 gray or RGB, precision 12 gray. A frame the decoder could not fill is
// still shown, with Res -1.
LoadOutcome loadJpegFile(ImageState& image, const std::string& path);

}  // namespace velmora::viewer
