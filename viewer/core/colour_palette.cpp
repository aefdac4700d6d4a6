/*
 * Builds the colours of PALETTE COLOR images and maps rows of indices to B, G, R bytes.
 * ReadColourPalette reads the red, green and blue tables, whole or segmented, from the data set.
 * It then bakes them into `bgr`, one B, G, R triple for every raw sample value the frame's bit
 * depth allows. MapPaletteColours needs only that baked table, so ReadColourPalette must have
 * produced the palette first. 8-bit rows take the vector path of colour_rows where it exists.
 */
#include "viewer/core/colour_palette.h"

#include <array>
#include <bit>
#include <cstring>

#include "dicom/core/dcmelemfun.h"
#include "viewer/core/colour_rows.h"

namespace velmora::viewer {

// The 4-byte stores of the B, G, R, 0 words below rely on blue being the lowest byte in memory.
static_assert(std::endian::native == std::endian::little, "colour words are stored B, G, R first");

namespace {

// Each tag array is indexed by channel: 0 red, 1 green, 2 blue, matching the channel calls in
// ReadColourPalette.
constexpr std::uint32_t kDescriptorTags[3] = {0x00281101u, 0x00281102u, 0x00281103u};
constexpr std::uint32_t kDataTags[3] = {0x00281201u, 0x00281202u, 0x00281203u};
constexpr std::uint32_t kSegmentedTags[3] = {0x00281221u, 0x00281222u, 0x00281223u};

// When a whole-table data element exists it wins. Only without one is the segmented element read,
// with the same descriptor.
std::optional<LookupTable> channel(const dicom::TDcmDataSet& dataSet, bool bigEndian, int c,
                                   bool signedInput) {
  const dicom::TDcmElem* descriptor = FirstTopLevel(dataSet, kDescriptorTags[c]);
  if (const dicom::TDcmElem* data = FirstTopLevel(dataSet, kDataTags[c]))
    return readLookupTable(descriptor, data, bigEndian, signedInput);
  return readSegmentedTable(descriptor, FirstTopLevel(dataSet, kSegmentedTags[c]), bigEndian,
                            signedInput);
}

}  // namespace

dicom::Rgb8 ColourPalette::colourOf(std::int32_t value) const {
  return {red.byteAt(value), green.byteAt(value), blue.byteAt(value)};
}

std::optional<ColourPalette> ReadColourPalette(const dicom::TDcmDataSet& dataSet, bool bigEndian,
                                               std::u16string_view photometric,
                                               const FrameView& layout) {
  // Only one 8- or 16-bit sample per pixel is taken, so the baked table has 256 or 65536 entries.
  if (photometric != kPaletteColourPhotometric || layout.samplesPerPixel != 1 ||
      (layout.bitsAllocated != 8 && layout.bitsAllocated != 16))
    return std::nullopt;
  const bool signedInput = layout.pixelRepresentation == 1;
  ColourPalette palette;
  auto red = channel(dataSet, bigEndian, 0, signedInput);
  auto green = channel(dataSet, bigEndian, 1, signedInput);
  auto blue = channel(dataSet, bigEndian, 2, signedInput);
  // A missing or malformed table in any channel rejects the whole palette.
  if (!red || !green || !blue) return std::nullopt;
  palette.red = std::move(*red);
  palette.green = std::move(*green);
  palette.blue = std::move(*blue);
  palette.bitsAllocated = layout.bitsAllocated;
  const dicom::GraySamples gray = layout.graySamples();
  // The baked table is indexed by the raw stored bits. Each raw value is decoded by the layout's
  // grey-sample rules, signed when pixelRepresentation is 1, before the lookup. At 16 bits this is
  // 65536 × 3 = 196608 bytes.
  const std::size_t samples = std::size_t{1} << layout.bitsAllocated;
  palette.bgr.resize(3 * samples);
  for (std::size_t raw = 0; raw < samples; ++raw) {
    const dicom::Rgb8 c = palette.colourOf(gray.value(static_cast<std::uint32_t>(raw)));
    palette.bgr[3 * raw] = c.blue;
    palette.bgr[3 * raw + 1] = c.green;
    palette.bgr[3 * raw + 2] = c.red;
  }
  return palette;
}

void MapPaletteColours(const FrameView& source, int sourceLeft, int sourceTop, int columns,
                       int rows, const PixelPlane& destination, int destinationLeft,
                       int destinationTop, const ColourPalette& palette) {
  // 16-bit indices are read as little-endian pairs.
  const std::size_t sampleBytes = source.bitsAllocated == 16 ? 2 : 1;
  const std::size_t srcStride = static_cast<std::size_t>(source.columns) * sampleBytes;
  const std::uint8_t* table = palette.bgr.data();
  const std::size_t entries = palette.bgr.size() / 3;
  // A table too short for the index range is left unused, and nothing is written. An 8-bit palette
  // of 256 entries with a 16-bit source is one example.
  if (entries < (std::size_t{1} << (8 * sampleBytes))) return;
  // 8-bit indices: the colours as planes for the vector lookup and as B, G, R, 0 words.
  IndexColours planes;
  std::array<std::uint32_t, 256> words{};
  if (sampleBytes == 1) {
    for (std::size_t v = 0; v < 256; ++v) {
      planes.blue[v] = table[3 * v];
      planes.green[v] = table[3 * v + 1];
      planes.red[v] = table[3 * v + 2];
      words[v] =
          planes.blue[v] | std::uint32_t{planes.green[v]} << 8 | std::uint32_t{planes.red[v]} << 16;
    }
  }
  for (int k = 0; k < rows; ++k) {
    const std::uint8_t* s = source.bytes.data() +
                            static_cast<std::size_t>(sourceTop + k) * srcStride +
                            static_cast<std::size_t>(sourceLeft) * sampleBytes;
    std::uint8_t* d =
        destination.row(destinationTop + k) + static_cast<std::size_t>(destinationLeft) * 3;
    // With no columns nothing is written, but the loop still runs over all rows.
    if (columns <= 0) continue;
    // Four bytes a pixel, the fourth overwritten by the next pixel; the last pixel of the row
    // (and an entry with no byte after it) three.
    const int last = columns - 1;
    if (sampleBytes == 1) {
      // The wide vector path converts whole blocks of 64 pixels and returns how many it did (0
      // without it). The scalar loops finish from there.
      int i = indexedPixelsToBgr(s, planes, d, columns);
      // Each 4-byte store writes a zero fourth byte, which the next pixel's store overwrites.
      for (; i < last; ++i) std::memcpy(d + 3 * i, &words[s[i]], 4);
      if (i == last) std::memcpy(d + 3 * i, &words[s[i]], 3);  // little-endian: B, G, R first
    } else {
      for (int i = 0; i <= last; ++i) {
        const std::size_t v = loadLittle16(s + 2 * i);
        // The 4-byte copy needs a later entry so that the read stays inside the table. With 65536
        // entries, index 65535 takes the 3-byte copy.
        if (i < last && v + 1 < entries)
          std::memcpy(d + 3 * i, table + 3 * v, 4);
        else
          std::memcpy(d + 3 * i, table + 3 * v, 3);
      }
    }
  }
}

}  // namespace velmora::viewer
