#pragma once
// RLE Lossless (DICOM PS3.5 Annex G) for one frame: a 64-byte header of segment count and
// offsets, then one PackBits segment per byte plane. Frames in memory are rows top-down without
// padding; 16-bit samples little endian; RGB interleaved.
// Frame kinds: 8 bits per pixel (one plane), 16 (high bytes, then low bytes), 24 (R, G, B).

#include <cstdint>
#include <span>
#include <vector>

#include "codec_status.h"

namespace velmora::dicom {

inline constexpr size_t kRleHeaderSize = 64;

// Encodes `samples` (columns x rows x bitsPerPixel / 8 bytes) into `stream`, replacing its
// content. The fragment always has an even length. Fails for bits per pixel other than 8, 16
// and 24, sizes that are not positive, or too few samples.
CodecStatus EncodeRle(std::span<const uint8_t> samples, std::vector<uint8_t>& stream, int columns,
                      int bitsPerPixel, int rows);

// Decodes `fragment` into the first columns x rows x bitsPerPixel / 8 bytes of `destination`.
// Fails, writing nothing past the frame, when the sizes are not positive, the destination is too
// small, the segment count does not match bits per pixel (8 -> 1, 16 -> 2, 24 -> 3), an offset
// lies outside the fragment or out of order, or a segment ends before its plane is complete.
CodecStatus DecodeRle(std::span<const uint8_t> fragment, std::span<uint8_t> destination,
                      int columns, int bitsPerPixel, int rows);

}  // namespace velmora::dicom
