#pragma once
// Images a host hands over: a device-independent bitmap's rows as the only frame (LoadDIBBuff)
// and further frames of the image's size appended from a BMP file, headerless pixel data in a
// file or a buffer, or DIB rows in a buffer. Appending keeps the data set consistent: every
// top-level pixel data element grows by the frame's size and (0028,0008) holds the new count.
//
// What the control calls when:
// - LoadDIBBuff: refused calls (loadDibBuff's outcome unchanged) answer -1; otherwise its own
//   reset of the view, then finishLoad with the outcome (a failed display set-up drops the
//   image and answers -1; otherwise 0).
// - SetPicture: its reset, then LoadBmpBytes (frame_loader.h) on the picture's BMP bytes.
// - AddNewFrameFrom...: on Res 1 / 2 / 3, ShowFrameNumEx(showFrame, DisplayMode); `fileError`
//   becomes the member's COM error result.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dicom/access/data_set_access.h"
#include "viewer/core/frame_loader.h"
#include "viewer/core/raw_frames.h"

namespace velmora::viewer {

struct DibFrameArgs {
  std::int32_t DIBWidth = 0;
  std::int32_t DIBHeight = 0;
  std::int32_t BitsPerpixel = 8;  // 8, 16 or 24
  std::int32_t BitsStored = 8;
  bool IsFlipV = false;  // true: the rows are stored top-down
};

// A frame (rows top-down, no padding, R, G, B) from DIB rows padded to 4 bytes: bottom-up
// unless IsFlipV, 24-bit pixels B, G, R. nullopt for another bit count, a size outside
// 1..65535 or a buffer shorter than the rows (the last row's padding may be missing).
std::optional<std::vector<std::uint8_t>> frameFromDib(std::span<const std::uint8_t> rows,
                                                      const DibFrameArgs& args);

// LoadDIBBuff up to the display set-up. Refused (changed false, image untouched) for
// BitsPerpixel other than 8, 16, 24 or rows frameFromDib does not take. Otherwise the image is
// reset and holds the one frame: 8 bits MONOCHROME2; 16 bits MONOCHROME2 with the pixel range
// 0..65536; 24 bits RGB; ImageKind 12, implicit VR little endian, no data set.
LoadOutcome loadDibBuff(ImageState& image, std::span<const std::uint8_t> rows,
                        const DibFrameArgs& args);

struct AppendOutcome {
  // The appended frame's layout: 1 (8-bit gray), 2 (16-bit gray), 3 (RGB); -1 refused or
  // failed, nothing changed.
  std::int32_t Res = -1;
  std::int32_t showFrame = 0;  // the new last frame, from 1
  bool fileError = false;      // the file could not be opened
};

// Raw pixel data: BitsPerpixel must equal bits allocated x samples per pixel and BitsStored the
// image's. From the file: ByteOrder 1 swaps 16-bit samples, the image's planar configuration 1
// takes 24-bit data as three planes; a file shorter than OffSet + the frame leaves the rest
// zero. From the buffer: any non-zero ByteOrder / planar configuration; a short buffer is
// refused.
AppendOutcome addNewFrameFromRawFile(ImageState& image, dicom::DataSetAccess& access,
                                     const std::string& FileName, std::int64_t OffSet,
                                     const RawFrameArgs& args);
AppendOutcome addNewFrameFromRawBuff(ImageState& image, dicom::DataSetAccess& access,
                                     std::span<const std::uint8_t> buffer,
                                     const RawFrameArgs& args);
AppendOutcome addNewFrameFromDibBuff(ImageState& image, dicom::DataSetAccess& access,
                                     std::span<const std::uint8_t> rows, const DibFrameArgs& args);
// A BMP file ("BM") on an image of 8 bits stored: 8-bit palette bitmaps on gray images
// (indices as gray values), 24-bit bitmaps on RGB images.
AppendOutcome addNewFrameFromBmpFile(ImageState& image, dicom::DataSetAccess& access,
                                     const std::string& FileName);

}  // namespace velmora::viewer
