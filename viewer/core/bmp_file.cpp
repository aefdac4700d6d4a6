/*
 * Decodes BMP bytes into top-down, unpadded rows, and encodes a picture as a bottom-up, padded BMP
 * with a 40-byte info header. Both little-endian helpers read or write at offsets that the callers
 * check first. ReadBmp checks the header size, then the pixel format and size, then the span of
 * the pixel array before it allocates or copies anything. Each rejection goes through fail, which
 * sets the optional message.
 */
#include "viewer/core/bmp_file.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "viewer/core/dib.h"

namespace velmora::viewer {

namespace {

// The 14-byte file header holds the pixel offset at byte 10. The pixel header starts right after
// it, and its first 4 bytes give its own size.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;  // OS/2 1.x: 16-bit width and height
constexpr std::uint32_t kInfoHeaderSize = 40;  // and its longer successors (52, 56, 64, 108, 124)
constexpr std::uint32_t kUncompressed = 0;
constexpr int kMaxSide = 65535;  // rows and columns are 16-bit in the control

// Callers must have checked that `at + 1` (or `at + 3` in le32) lies inside the span.
std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
         (std::uint32_t{b[at + 3]} << 24);
}

// Returns nullopt so that each check can reject in one statement. The message is written only when
// the caller asked for one.
std::nullopt_t fail(std::string* message, const char* text) {
  if (message) *message = text;
  return std::nullopt;
}

}  // namespace

std::optional<BmpImage> ReadBmp(std::span<const std::uint8_t> bytes, std::string* message) {
  // The 4 extra bytes are the header-size field at offset 14, which is read before anything else.
  if (bytes.size() < kFileHeaderSize + 4 || bytes[0] != 'B' || bytes[1] != 'M') {
    return fail(message, "Not a BMP file.");
  }
  const std::uint32_t pixelOffset = le32(bytes, 10);
  const std::uint32_t headerSize = le32(bytes, kFileHeaderSize);
  // The sum is widened to 64 bits so that a header size near 2^32 cannot wrap and pass the check.
  // Every later field read lies inside 14 + headerSize bytes.
  if (bytes.size() < kFileHeaderSize + std::uint64_t{headerSize}) {
    return fail(message, "BMP header past the end of the file.");
  }
  std::int64_t width = 0;
  std::int64_t height = 0;
  int bits = 0;
  std::uint32_t compression = kUncompressed;
  const std::size_t h = kFileHeaderSize;
  // A core header has unsigned 16-bit sides. A longer header has signed 32-bit sides, read through
  // int32 so that 0xFFFFFFFE gives -2, and a negative height marks top-down rows.
  if (headerSize == kCoreHeaderSize) {
    width = le16(bytes, h + 4);
    height = le16(bytes, h + 6);
    bits = le16(bytes, h + 10);
  } else if (headerSize >= kInfoHeaderSize) {
    width = static_cast<std::int32_t>(le32(bytes, h + 4));
    height = static_cast<std::int32_t>(le32(bytes, h + 8));
    bits = le16(bytes, h + 14);
    compression = le32(bytes, h + 16);
  } else {
    return fail(message, "Unknown BMP header.");
  }
  if (bits != 8 && bits != 24) return fail(message, "BMP pixel format is not 8 or 24 bits.");
  if (compression != kUncompressed) return fail(message, "Compressed BMP files are not supported.");
  const bool topDown = height < 0;
  height = std::llabs(height);
  // The sides are checked after the sign is removed. A height of -300 becomes a top-down image of
  // 300 rows, and a width of 70000 is rejected.
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    return fail(message, "BMP size out of range.");
  }

  const int w = static_cast<int>(width);
  const int rows = static_cast<int>(height);
  const std::size_t stride = DibRowStride(w, bits);
  const std::size_t rowBytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(bits / 8);
  // The last row may lack its padding.
  const std::uint64_t needed =
      std::uint64_t{pixelOffset} + stride * (static_cast<std::uint64_t>(rows) - 1) + rowBytes;
  // The pixel array may not start inside the headers, and every row read later lies below
  // `needed`.
  if (pixelOffset < kFileHeaderSize + headerSize || needed > bytes.size()) {
    return fail(message, "BMP pixel data past the end of the file.");
  }

  BmpImage image;
  image.width = w;
  image.height = rows;
  image.bitsPerPixel = bits;
  // The output size comes from file fields capped at 65535 per side. A failed allocation becomes a
  // message instead of an exception.
  try {
    image.pixels.assign(rowBytes * static_cast<std::size_t>(rows), 0);
  } catch (const std::bad_alloc&) {
    return fail(message, "Out of memory.");
  }
  for (int i = 0; i < rows; ++i) {
    // Frame row i is memory row (rows - 1 - i) of a bottom-up bitmap.
    const int memoryRow = topDown ? i : rows - 1 - i;
    const std::uint8_t* src =
        bytes.data() + pixelOffset + stride * static_cast<std::size_t>(memoryRow);
    std::uint8_t* dst = image.pixels.data() + rowBytes * static_cast<std::size_t>(i);
    if (bits == 8) {
      std::copy(src, src + rowBytes, dst);
    } else {
      // BMP stores each 24-bit pixel as B, G, R, and the frame wants R, G, B, so the first and
      // third bytes are swapped.
      for (int x = 0; x < w; ++x, src += 3, dst += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
      }
    }
  }
  return image;
}

namespace {

void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

}  // namespace

// Only 1- or 3-sample pictures within the reader's side limit are written. Everything else gives
// empty bytes.
std::vector<std::uint8_t> EncodeBmp(const PixelPlane& picture, const Palette& palette) {
  const int spp = picture.samplesPerPixel;
  if (!picture.valid() || (spp != 1 && spp != 3) || picture.width > kMaxSide ||
      picture.height > kMaxSide) {
    return {};
  }
  const int bits = 8 * spp;
  const std::size_t stride = DibRowStride(picture.width, bits);
  const std::size_t rowBytes =
      static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(spp);
  // Each palette entry takes 4 bytes: blue, green, red, 0.
  const std::size_t paletteBytes = spp == 1 ? 4 * palette.size() : 0;
  const std::size_t offset = kFileHeaderSize + kInfoHeaderSize + paletteBytes;
  const std::size_t imageBytes = stride * static_cast<std::size_t>(picture.height);
  // The zero fill leaves the row padding and the reserved header fields at 0.
  std::vector<std::uint8_t> out(offset + imageBytes, 0);
  out[0] = 'B';
  out[1] = 'M';
  put32(out, 2, static_cast<std::uint32_t>(out.size()));
  put32(out, 10, static_cast<std::uint32_t>(offset));
  const std::size_t h = kFileHeaderSize;
  put32(out, h, kInfoHeaderSize);
  put32(out, h + 4, static_cast<std::uint32_t>(picture.width));
  put32(out, h + 8, static_cast<std::uint32_t>(picture.height));  // positive: bottom-up
  put16(out, h + 12, 1);
  put16(out, h + 14, static_cast<std::uint16_t>(bits));
  put32(out, h + 16, kUncompressed);
  put32(out, h + 20, static_cast<std::uint32_t>(imageBytes));
  if (spp == 1) {
    // The count of colours used is the palette's size.
    put32(out, h + 32, static_cast<std::uint32_t>(palette.size()));
    std::size_t at = h + kInfoHeaderSize;
    for (const PaletteEntry& e : palette) {
      out[at++] = e.blue;
      out[at++] = e.green;
      out[at++] = e.red;
      out[at++] = 0;
    }
  }
  // Picture row y goes to memory row height - 1 - y, matching the positive height written above.
  // Only rowBytes are copied, so the padding stays 0.
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* src = picture.row(y);
    std::copy_n(src, rowBytes,
                out.data() + offset + stride * static_cast<std::size_t>(picture.height - 1 - y));
  }
  return out;
}

}  // namespace velmora::viewer
